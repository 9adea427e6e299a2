// The halt box: what each window manager error shows, where, and how the
// process ends.
#include "window/window_error.h"

#include <functional>
#include <ostream>
#include <vector>

#include "window_fixture.h"

namespace {

// One way into a fatal error together with all the traces it must leave. The test body is shared,
// so whatever differs between errors has to be stated here, including how many save buffers the
// open windows still own when the process ends.
struct HaltCase {
  const char* name;
  std::function<void(FakePlatform&)> provoke;  // ends in the halt
  const char* box;                             // rows 11-15, columns 20-61
  std::vector<std::string> notices;
  size_t blocks_still_held;  // save buffers of the windows open at the halt
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const HaltCase& c, std::ostream* os) { *os << c.name; }

// Rows 2 to 5 and 18 to 21 keep these five clear of the box on rows 11 to 15. Even a shadow one
// row below the upper windows reaches only row 6, so the checks around the box see plain screen.
const WindowSpec SMALL[] = {
    {2, 2, 4, 10, 0x1F, 0x13, 2, 1},   {2, 30, 4, 10, 0x1F, 0x13, 2, 2},
    {2, 60, 4, 10, 0x1F, 0x13, 2, 3},  {18, 2, 4, 10, 0x1F, 0x13, 2, 4},
    {18, 60, 4, 10, 0x1F, 0x13, 2, 5},
};
// Fits in the gap between the fourth window (columns 2 to 11) and the fifth (from column 60), so
// it would show on the screen if it were drawn before the halt.
constexpr WindowSpec SIXTH = {18, 30, 4, 10, 0x1F, 0x13, 2, 6};

// The 17 characters of the message leave 23 blanks in the 40 inner columns: 11 go left and the odd
// one makes 12 on the right.
const char* const TOO_MANY_BOX =
    "╔════════════════════════════════════════╗\n"
    "║           Too many Windows!            ║\n"
    "║                                        ║\n"
    "║            Program halted.             ║\n"
    "╚════════════════════════════════════════╝\n";
const char* const NOTHING_TO_REMOVE_BOX =
    "╔════════════════════════════════════════╗\n"
    "║          No window to remove!          ║\n"
    "║                                        ║\n"
    "║            Program halted.             ║\n"
    "╚════════════════════════════════════════╝\n";
// The one box here whose second inner row is filled. Its memory figures also have to appear as a
// notice of their own, between the message and the closing line.
const char* const NO_HEAP_BOX =
    "╔════════════════════════════════════════╗\n"
    "║         Not enough Heap space!         ║\n"
    "║          core=512/farcore=640          ║\n"
    "║            Program halted.             ║\n"
    "╚════════════════════════════════════════╝\n";
const char* const PERM_ORDER_BOX =
    "╔════════════════════════════════════════╗\n"
    "║       Perm window out of order!        ║\n"
    "║                                        ║\n"
    "║            Program halted.             ║\n"
    "╚════════════════════════════════════════╝\n";

// Each provoke function runs on a freshly started window manager with no window open, and has to
// halt on its last call.
const HaltCase HALT_CASES[] = {
    {"sixth_window",
     [](FakePlatform&) {
       set_window_options(WO_SHADOW_RIGHT);
       for (const WindowSpec& spec : SMALL) open_window(spec);
       open_window(SIXTH);
     },
     TOO_MANY_BOX,
     {"Too many Windows!", "Program halted."},
     5},
    {"close_with_only_the_screen",
     [](FakePlatform&) { close_window(); },
     NOTHING_TO_REMOVE_BOX,
     {"No window to remove!", "Program halted."},
     0},
    {"one_close_more_than_opened",
     [](FakePlatform&) {
       open_window(SMALL[0]);
       open_window(SMALL[1]);
       close_window();
       close_window();
       // The two closes before this one have already freed both buffers, which is why none is held
       // at the halt.
       close_window();
     },
     NOTHING_TO_REMOVE_BOX,
     {"No window to remove!", "Program halted."},
     0},
    {"no_heap_for_the_first_window",
     [](FakePlatform& fake) {
       fake.fail_heap_after(0);
       // Shadow and hidden cursor are requested on purpose: the shared checks then prove that the
       // halt box takes over neither of them.
       set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
       open_window(SMALL[0]);
     },
     NO_HEAP_BOX,
     {"Not enough Heap space!", "core=512/farcore=640", "Program halted."},
     0},
    {"no_heap_for_the_third_window",
     [](FakePlatform& fake) {
       // Two allocations succeed and the third fails, so the first two windows keep their blocks
       // and the case expects 2.
       fake.fail_heap_after(2);
       for (int i = 0; i < 3; ++i) open_window(SMALL[i]);
     },
     NO_HEAP_BOX,
     {"Not enough Heap space!", "core=512/farcore=640", "Program halted."},
     2},
    {"permanent_above_a_plain_window",
     [](FakePlatform&) {
       open_window(SMALL[0]);
       // Options apply to windows opened after the call, so the first window stays plain and only
       // the second asks to be permanent. The halt leaves just the first one's block in use.
       set_window_options(WO_PERMANENT);
       open_window(SMALL[1]);
     },
     PERM_ORDER_BOX,
     {"Perm window out of order!", "Program halted."},
     1},
};

class HaltTest : public WindowTest, public ::testing::WithParamInterface<HaltCase> {
 protected:
  // A start-up cursor that the window manager replaces with the underline,
  // so that putting it back at the halt shows.
  static constexpr uint16_t STARTUP_CURSOR = 0x0D0E;
};

TEST_P(HaltTest, ShowsTheBoxAndEndsWithStatusOne) {
  const HaltCase& c = GetParam();
  // This must come before start_windows, which takes over the cursor; set later, the shape would
  // not be the one to put back at the halt.
  fake.set_cursor_shape(STARTUP_CURSOR);
  start_windows();
  // Without proof that the shape really changed, the later check for the start-up cursor could
  // pass with nothing restored.
  ASSERT_EQ(fake.cursor_shape(), 0x0607);

  // No case expects -1, so a provoke function that returns normally also fails the status check
  // below.
  int status = -1;
  try {
    c.provoke(fake);
    ADD_FAILURE() << "no halt";
  } catch (const ProcessExit& exit) {
    status = exit.status;
  }

  EXPECT_EQ(status, 1);
  EXPECT_EQ(fake.exit_status, 1);
  // The box is centred on 25 x 80: (25 - 5) / 2 + 1 = row 11 and (80 - 42) / 2 + 1 = column 20.
  EXPECT_EQ(screen_picture(fake, 11, 20, 5, 42), c.box);
  std::string frame(42, 'F');
  std::string inside = "F" + std::string(40, '.') + "F";
  EXPECT_EQ(attr_picture(fake, 11, 20, 5, 42, WINDOW_LEGEND),
            frame + "\n" + inside + "\n" + inside + "\n" + inside + "\n" + frame + "\n");
  // No shadow, and nothing around the box touched by it.
  EXPECT_EQ(attr_picture(fake, 10, 19, 7, 1, WINDOW_LEGEND), ".\n.\n.\n.\n.\n.\n.\n");
  // A right-hand shadow would blacken row 16 from column 22 to 63, which this strip covers.
  EXPECT_EQ(attr_picture(fake, 16, 20, 1, 44, WINDOW_LEGEND), std::string(44, '.') + "\n");
  EXPECT_EQ(fake.cursor_row(), 12);
  EXPECT_EQ(fake.cursor_col(), 21);
  EXPECT_EQ(fake.cursor_shape(), STARTUP_CURSOR);
  EXPECT_EQ(fake.visible_page(), 0);
  // Comparing whole vectors fixes the order and the number of notices too; the blank row of the
  // box yields none.
  EXPECT_EQ(fake.exit_notices, c.notices);
  EXPECT_EQ(fake.heap_blocks_in_use(), c.blocks_still_held) << "the box takes no save-under memory";
}

// Google Test builds each test's name from the case name, so the names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Errors, HaltTest, ::testing::ValuesIn(HALT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The shot of five windows is taken before the failing open, so that any trace of the sixth
// outside the box rows shows up as a difference.
TEST_F(WindowTest, SixthWindowIsNotDrawnAndTheFiveStayVisibleAroundTheBox) {
  start_windows();
  set_window_options(WO_SHADOW_RIGHT);
  for (const WindowSpec& spec : SMALL) open_window(spec);
  ScreenShot five = shot();
  EXPECT_THROW(open_window(SIXTH), ProcessExit);
  ScreenShot halted = shot();
  for (int row = 1; row <= 25; ++row) {
    if (row >= 11 && row <= 15) continue;
    EXPECT_EQ(halted.row_text(row), five.row_text(row)) << "row " << row;
  }
  // The row comparison alone would also pass if both shots lacked the windows; this pins the fifth
  // one, complete with its frame.
  EXPECT_EQ(screen_picture(halted, 18, 60, 4, 10),
            "╔════════╗\n"
            "║        ║\n"
            "║        ║\n"
            "╚════════╝\n");
}

// Each code's halt box, centred on its first inner row and repeated as the
// first notice; codes without a text of their own get the generic one.
TEST_F(WindowTest, EveryErrorCodeShowsItsTextInTheHaltBox) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes 9 and 0 stand for values outside the named errors and must fall back to the generic
  // text.
  const Case cases[] = {
      {WE_NO_HEAP, "Not enough Heap space!"},
      {WE_TOO_MANY_WINDOWS, "Too many Windows!"},
      {WE_TOO_MANY_VIRTUAL, "Too many Virtual Windows!"},
      {WE_PERM_ORDER, "Perm window out of order!"},
      {WE_NOTHING_TO_REMOVE, "No window to remove!"},
      {WE_HIDDEN_NOT_FOUND, "Hidden window not found!"},
      {WE_VIRTUAL_NOT_FOUND, "Virtual screen not found!"},
      {WE_NO_VIDEO_PAGE, "Video page not available!"},
      {WE_SUBMENU_NO_FIT, "A Submenu could not fit!"},
      {9, "Window error!"},
      {0, "Window error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A halt leaves its state behind, so every round starts over. The fake itself lives on through
    // the loop, hence its notices are cleared separately; otherwise front() would still return the
    // first round's text.
    reset_screen_modules();
    fake.exit_notices.clear();
    start_windows();
    EXPECT_THROW(window_fatal(c.code), ProcessExit);
    // Interior row 12, columns 21 to 60: the text after (40 - length) / 2 blanks.
    std::string text = c.text;
    // Integer division puts the odd blank on the right: "Window error!" has 13 characters, so 13
    // blanks go left and 14 right.
    std::string left((40 - text.size()) / 2, ' ');
    std::string right(40 - left.size() - text.size(), ' ');
    EXPECT_EQ(screen_picture(fake, 12, 20, 1, 42), "║" + left + text + right + "║\n");
    // Stops the test here if there is no notice, because front() on an empty vector is undefined.
    ASSERT_FALSE(fake.exit_notices.empty());
    EXPECT_EQ(fake.exit_notices.front(), text);
  }
}

}  // namespace

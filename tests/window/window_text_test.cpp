// Text in the current window: titles on the frame, lines at interior
// positions, blanking and scrolling the interior.
#include <cstring>
#include <ostream>

#include "window_fixture.h"

namespace {

constexpr WindowSpec MAIN_WINDOW = {5, 14, 11, 53, 0x1F, 0x13, 2, 2};

// Every test here starts with the window manager running and a right shadow requested, but with no
// window open; each opens its own.
class WindowTextTest : public WindowTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it resets all module state and would otherwise
    // forget the window manager just started.
    WindowTest::SetUp();
    start_windows();
    set_window_options(WO_SHADOW_RIGHT);
  }
  // Turns the zero-based cell count back into a one-based row: position 500 gives 500 / 80 + 1 =
  // 7, and its column is 500 % 80 + 1 = 21. This holds only on an 80-column screen.
  int output_row() { return video_state().output_position / 80 + 1; }
  int output_col() { return video_state().output_position % 80 + 1; }
};

TEST_F(WindowTextTest, MainMenuTitleAndLinesLandOnTheirCells) {
  open_window(MAIN_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, 0x1E, " Main ");
  // Six characters in 51 interior columns start after (51 - 6) / 2 = 22 blanks, at column 15 + 22
  // = 37, so three frame pieces precede the title in this cut-out.
  EXPECT_EQ(screen_picture(fake, 5, 34, 1, 12), "═══ Main ═══\n");
  EXPECT_EQ(attr_picture(fake, 5, 34, 1, 12, WINDOW_LEGEND), "bbbTTTTTTbbb\n");
  EXPECT_EQ(fake.char_at(5, 14), 0xC9);
  EXPECT_EQ(fake.char_at(5, 66), 0xBB);

  // Positions are one-based within the interior: row 6 + 2 - 1 = 7, column 15 + 4 - 1 = 18. Output
  // then rests just past the last character, at column 21.
  write_in_window(2, 4, "abc");
  EXPECT_EQ(shot().text_at(7, 18, 3), "abc");
  EXPECT_EQ(fake.attr_at(7, 18), 0x1F);
  EXPECT_EQ(output_row(), 7);
  EXPECT_EQ(output_col(), 21);

  // Its 27 characters start after (51 - 27) / 2 = 12 blanks, at column 27, and end at column 53.
  write_centered_in_window(2, "NOTE ANALYSIS AND VALUATION");
  EXPECT_EQ(shot().text_at(7, 27, 27), "NOTE ANALYSIS AND VALUATION");
  EXPECT_EQ(fake.char_at(7, 26), ' ');
  EXPECT_EQ(output_col(), 54);
  place_cursor_at_output();
  EXPECT_EQ(fake.cursor_row(), 7);
  EXPECT_EQ(fake.cursor_col(), 54);
}

// Two lines share the first row. That both can be read afterwards shows that a write touches only
// the cells of its own text and does not blank the rest of the row.
TEST_F(WindowTextTest, LineTablesPlaceOrCentreEachLineInTableOrder) {
  open_window(MAIN_WINDOW);  // interior rows 6 to 14, columns 15 to 65
  const WindowLine lines[] = {
      {1, LINE_CENTRED, "MIDDLE"},
      {3, 2, "placed"},
      {1, 1, "over"},  // written after the centred line on its row, so it wins
      {9, LINE_CENTRED, "last row"},
  };
  write_lines_in_window(lines);
  // A centred line starts after (51 - length) / 2 blanks.
  EXPECT_EQ(screen_picture(fake, 6, 15, 4, 51),
            "over                  MIDDLE                       \n"
            "                                                   \n"
            " placed                                            \n"
            "                                                   \n");
  // Interior row 9 is screen row 14, the last one inside the frame; (51 - 8) / 2 gives the 21
  // blanks.
  EXPECT_EQ(shot().text_at(14, 15 + 21, 8), "last row");
  EXPECT_EQ(fake.attr_at(8, 16), 0x1F);
}

// The edge and placement may also hold values outside the named constants: an unknown edge means
// the top and an unknown placement means centred, as the cases with 0 show.
struct TitleCase {
  const char* name;
  int edge;
  int placement;
  const char* text;
  int row;              // the frame row the title goes on
  const char* picture;  // that row, columns 10 to 21
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// A window at row 3, column 10, 5 x 12: interior columns 11 to 20, so a
// title has room for 10 - 2 = 8 characters.
const TitleCase TITLE_CASES[] = {
    {"left", TITLE_TOP, TITLE_LEFT, "ABC", 3, "╔═ABC══════╗"},
    {"right", TITLE_TOP, TITLE_RIGHT, "ABC", 3, "╔════ABC═══╗"},
    {"centred", TITLE_TOP, TITLE_CENTRED, "ABC", 3, "╔═══ABC════╗"},
    {"other_placement_centres", TITLE_TOP, 0, "ABCD", 3, "╔═══ABCD═══╗"},
    {"bottom", TITLE_BOTTOM, TITLE_CENTRED, "ABC", 7, "╚═══ABC════╝"},
    {"other_edge_is_top", 0, TITLE_LEFT, "ABC", 3, "╔═ABC══════╗"},
    {"room_exactly", TITLE_TOP, TITLE_CENTRED, "12345678", 3, "╔═12345678═╗"},
    {"one_too_long_loses_its_last", TITLE_TOP, TITLE_CENTRED, "123456789", 3, "╔═12345678═╗"},
    {"one_too_long_left", TITLE_TOP, TITLE_LEFT, "123456789", 3, "╔═12345678═╗"},
    {"far_too_long", TITLE_TOP, TITLE_CENTRED, "1234567890ABCDEF", 3, "╔═12345678═╗"},
};

class TitleTest : public WindowTextTest, public ::testing::WithParamInterface<TitleCase> {};

// A title must stay clear of the corners and of one frame piece next to each. "123456789" is
// therefore cut to eight characters and fills columns 12 to 19, whatever its placement.
TEST_P(TitleTest, TitleIsCutToTheInteriorAndPlaced) {
  const TitleCase& c = GetParam();
  open_window({3, 10, 5, 12, 0x1F, 0x13, 2, 1});
  // Any known place off the title's row will do; it shows below that writing a title leaves the
  // output position alone.
  set_output_position(5, 13);
  int position = video_state().output_position;
  // A writable copy, so that a cut made in the caller's buffer would be noticed. The 32 bytes hold
  // the longest title, 16 characters and its terminator.
  char text[32];
  std::strcpy(text, c.text);

  write_window_title(c.edge, c.placement, 0x1E, text);

  EXPECT_EQ(screen_picture(fake, c.row, 10, 1, 12), std::string(c.picture) + "\n");
  for (int col = 10; col <= 21; ++col) {
    uint8_t ch = fake.char_at(c.row, col);
    // The five double-line codes tell frame cells from title cells. This works because the titles
    // are plain letters and digits, which never share those codes.
    bool frame = ch == 0xC9 || ch == 0xBB || ch == 0xC8 || ch == 0xBC || ch == 0xCD;
    EXPECT_EQ(fake.attr_at(c.row, col), frame ? 0x13 : 0x1E) << "column " << col;
  }
  // The frame row without the title must remain unbroken, so a title on the wrong edge fails here.
  int other_row = c.row == 3 ? 7 : 3;
  EXPECT_EQ(shot().text_at(other_row, 11, 10), std::string(10, '\xCD'));
  EXPECT_EQ(video_state().output_position, position);
  EXPECT_STREQ(text, c.text) << "the caller's text is not changed";
}

INSTANTIATE_TEST_SUITE_P(Titles, TitleTest, ::testing::ValuesIn(TITLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTextTest, ClearWindowBlanksTheInteriorAndHomesOutputAndCursor) {
  set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
  open_window(MAIN_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, 0x1E, " Main ");
  write_in_window(3, 5, "some text");
  write_in_window(9, 1, "last row");
  // Moves the cursor to screen row 6 + 4 - 1 = 9, away from home; otherwise its return by
  // clear_window could not be seen.
  set_window_cursor(4, 7);
  ASSERT_EQ(fake.cursor_row(), 9);
  ScreenShot before = shot();

  clear_window();

  ScreenShot after = shot();
  for (int row = 6; row <= 14; ++row) {
    EXPECT_EQ(after.text_at(row, 15, 51), std::string(51, ' ')) << "row " << row;
    // Starts on the left frame column and ends on the right one, so clearing one cell too many on
    // either side shows.
    EXPECT_EQ(attr_picture(after, row, 14, 1, 53, WINDOW_LEGEND),
              "b" + std::string(51, 't') + "b\n");
  }
  EXPECT_EQ(after.row_text(5), before.row_text(5)) << "frame and title stay";
  EXPECT_EQ(after.row_text(15), before.row_text(15));
  EXPECT_EQ(output_row(), 6);
  EXPECT_EQ(output_col(), 15);
  // The window hides its cursor, yet the cursor still goes home.
  EXPECT_EQ(fake.cursor_row(), 6);
  EXPECT_EQ(fake.cursor_col(), 15);
  EXPECT_NE(fake.cursor_shape() & CURSOR_HIDDEN, 0);
  // The window record counts from the interior's corner, so home is 1, 1 here while the screen
  // cursor stands at 6, 15.
  EXPECT_EQ(window_manager().current_window.cursor_row, 1);
  EXPECT_EQ(window_manager().current_window.cursor_col, 1);
}

TEST_F(WindowTextTest, ScrollDownAfterClearChangesNothingVisible) {
  open_window(MAIN_WINDOW);
  write_in_window(1, 1, "first");
  clear_window();
  ScreenShot cleared = shot();
  // Output leaves the home position so that its return there must be the work of the scroll.
  set_output_position(10, 40);
  scroll_window_down();
  EXPECT_EQ(shot(), cleared);
  EXPECT_EQ(output_row(), 6);
  EXPECT_EQ(output_col(), 15);
}

TEST_F(WindowTextTest, ScrollDownMovesEveryInteriorLineDownAndLosesTheLast) {
  open_window(MAIN_WINDOW);
  for (int row = 1; row <= 9; ++row)
    write_in_window(row, 2, std::string(1, char('0' + row)).c_str());
  scroll_window_down();
  EXPECT_EQ(shot().text_at(6, 14, 4), "\xBA   ") << "the first line is blank";
  for (int row = 2; row <= 9; ++row) {
    // Interior row n is screen row 5 + n and now holds the digit of the row above: screen row 7
    // shows 1, and row 14 shows 8.
    EXPECT_EQ(fake.char_at(5 + row, 16), '0' + row - 1) << "interior row " << row;
  }
  EXPECT_EQ(fake.char_at(15, 16), 0xCD) << "the last line went; the frame below stays";
  EXPECT_EQ(fake.attr_at(6, 16), 0x1F);
}

}  // namespace

// The main menu loop from key scripts: which screen follows which key, and
// the exit on ESC.
#include <algorithm>
#include <ostream>

#include "app/shell/app_fixture.h"
#include "valuation/reports/sort_files.h"

namespace {

struct ScriptCase {
  const char* name;
  std::vector<int> keys;
  std::vector<std::string> screens;  // the screen at each wait for a key
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const ScriptCase SCRIPT_CASES[] = {
    {"any_key_then_escape", {' ', 27}, {"title", "menu"}},
    {"escape_on_the_title_only_dismisses_it", {27, 27}, {"title", "menu"}},
    {"upper_case_i",
     {' ', 'I', 'a', 'b', 'c', 27},
     {"title", "menu", "intro 1", "intro 2", "intro 3", "menu"}},
    {"lower_case_i",
     {' ', 'i', 'a', 'b', 'c', 27},
     {"title", "menu", "intro 1", "intro 2", "intro 3", "menu"}},
    // An extended key is two menu keys: 0 redraws, PgUp's 0x49 is an I.
    {"page_up_acts_as_i",
     {' ', 0, 0x49, 'a', 'b', 'c', 27},
     {"title", "menu", "menu", "intro 1", "intro 2", "intro 3", "menu"}},
    {"other_keys_just_redraw",
     {' ', 'x', 13, '5', 0, 0x50, '?', 'q', 27},
     {"title", "menu", "menu", "menu", "menu", "menu", "menu", "menu", "menu"}},
    // The function key on the last page is read as two codes, both while
    // that page shows, and counts as one press.
    {"any_key_turns_a_page",
     {' ', 'I', 27, 13, 0, 0x3B, 27},
     {"title", "menu", "intro 1", "intro 2", "intro 3", "intro 3", "menu"}},
    {"introduction_twice",
     {' ', 'I', '1', '2', '3', 'i', '4', '5', '6', 27},
     {"title", "menu", "intro 1", "intro 2", "intro 3", "menu", "intro 1", "intro 2", "intro 3",
      "menu"}},
};

class MainMenuScriptTest : public AppTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(MainMenuScriptTest, ScreensFollowTheKeysAndEscapeEndsTheRun) {
  const ScriptCase& c = GetParam();
  EXPECT_EQ(run_with_keys(c.keys), 0);
  EXPECT_EQ(screen_kinds(fake.key_waits), c.screens);
  EXPECT_EQ(fake.keys_left(), 0u);
  EXPECT_EQ(fake.exit_status, 0);
  EXPECT_EQ(fake.commands, std::vector<std::string>{"cls"});
  EXPECT_TRUE(fake.stdout_bytes.empty());
  EXPECT_TRUE(fake.exit_notices.empty());
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
}

INSTANTIATE_TEST_SUITE_P(Scripts, MainMenuScriptTest, ::testing::ValuesIn(SCRIPT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, MainMenuShowsItsLinesOverTheBareBackground) {
  ASSERT_EQ(run_with_keys({' ', 27}), 0);
  ASSERT_EQ(fake.key_waits.size(), 2u);
  const ScreenShot& menu = fake.key_waits[1];

  EXPECT_EQ(menu.text_at(7, 27, 27), "NOTE ANALYSIS AND VALUATION");
  EXPECT_EQ(menu.text_at(10, 20, 41), "I (Introduction)   S (Savings Note Entry)");
  EXPECT_EQ(menu.text_at(13, 26, 28), "R (Reports)       ESC (Quit)");
  EXPECT_EQ(screen_picture(menu, 5, 34, 1, 12), "═══ Main ═══\n");
  EXPECT_EQ(attr_picture(menu, 5, 12, 1, 59, {{0x70, '.'}, {0x13, 'b'}, {0x1E, 'T'}}),
            "..bbbbbbbbbbbbbbbbbbbbbbbTTTTTTbbbbbbbbbbbbbbbbbbbbbbbb....\n");
  EXPECT_EQ(screen_picture(menu, 15, 14, 1, 53),
            "╚═══════════════════════════════════════════════════╝\n");
  // The key is read just right of the last line, with the cursor showing.
  EXPECT_EQ(menu.cursor_row, 13);
  EXPECT_EQ(menu.cursor_col, 54);
  EXPECT_EQ(menu.cursor_shape, 0x0607);
  // The title window has gone; only the menu, its shadow and the prompt show.
  EXPECT_TRUE(bare_background_outside(menu, {{5, 14, 11, 55}, {16, 16, 1, 53}}));
  EXPECT_EQ(menu.attr_at(16, 16), 0x00);
  EXPECT_EQ(menu.attr_at(6, 68), 0x00);
}

TEST_F(AppTest, EscapeClosesTheMenuBeforeTheScreenIsCleared) {
  ASSERT_EQ(run_with_keys({' ', 27}), 0);
  EXPECT_TRUE(bare_background_outside(take_screen_shot(fake, 25), {}));
}

TEST_F(AppTest, EveryPassOpensTheMenuAfresh) {
  // The key typed is echoed into the window, which closes before the next
  // pass: the new menu shows no trace of it.
  ASSERT_EQ(run_with_keys({' ', 'x', 27}), 0);
  ASSERT_EQ(fake.key_waits.size(), 3u);
  EXPECT_EQ(fake.key_waits[2], fake.key_waits[1]);
}

TEST_F(AppTest, ReportsAtRThenBackToTheMenuAndTheWorkFilesClosedAtExit) {
  sort_files_reset();
  // An empty register printed in full (the caution, then the notice of the
  // printing), then ESC at the menu.
  ASSERT_EQ(run_with_keys({' ', 'r', 'B', '1', 'P', ' ', ' ', 27}), 0);
  EXPECT_EQ(screen_kinds(fake.key_waits),
            (std::vector<std::string>{"title", "menu", "?", "?", "?", "?", "?", "menu"}));
  EXPECT_EQ(fake.key_waits[2].text_at(7, 18, 38), "A  (Calculate interest on single note)");
  EXPECT_EQ(fake.key_waits[6].text_at(9, 33, 16), " Report Printed ");
  // The menu comes back over a screen the report has left bare (the title's
  // "press any key ..." on row 25 is wiped with the rest).
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(fake.key_waits[7].row_text(row), fake.key_waits[1].row_text(row)) << row;
  EXPECT_EQ(fake.printer_bytes.substr(0, 3), "\r\n\n");
  EXPECT_EQ(std::count(fake.printer_bytes.begin(), fake.printer_bytes.end(), '\n'), 66);
  EXPECT_TRUE(register_files.files.has_file("nsort.dat"));
  EXPECT_EQ(register_files.files.open_handles(), 0u);
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
  sort_files_reset();
}

// Notes whether the menu key's echo ever stood just right of the last line:
// the console moves the cursor on right after it writes the echo.
class EchoWatch : public RecordingPlatform {
 public:
  bool echo_seen = false;
  void set_cursor_position(uint8_t page, uint8_t row, uint8_t col) override {
    FakePlatform::set_cursor_position(page, row, col);
    if (char_at(13, 54) == 'x' && attr_at(13, 54) == 0x1F) echo_seen = true;
  }
};

TEST(MainMenuEcho, TheKeyTypedIsEchoedInLowerCase) {
  video_state_reset();
  window_manager_reset();
  console_reset();
  InMemoryRegister register_files;
  EchoWatch fake;
  fake.push_keys({' ', 'x', 27});
  EXPECT_THROW(run_program(), ProcessExit);
  EXPECT_TRUE(fake.echo_seen);
  EXPECT_EQ(fake.char_at(13, 54), ' ') << "and vanishes when the window closes";
  window_manager_reset();
}

}  // namespace

// The shared "press any key ..." pause.
#include "window/prompt.h"

#include <ostream>

#include "window_fixture.h"

namespace {

// Checks press_any_key on screens of several sizes, then with a two-byte key and with a window
// open. A case gives the adapter's answers and where the prompt must begin; its row is also the
// screen height, as the prompt goes on the last row. In these cases the column is the width less
// 19: 80 gives 61, 40 gives 21. The main test compares shots taken before and after the call.
struct PromptCase {
  const char* name;
  AdapterProfile profile;
  uint8_t mode;
  uint8_t columns;
  int row, col;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class PromptTest : public WindowTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, GoesOnTheLastRowAndKeepsTheColoursBeneath) {
  const PromptCase& c = GetParam();
  fake.pose_as(c.profile);
  fake.mode_answer.mode = c.mode;
  fake.mode_answer.columns = c.columns;
  fake.shot_rows = c.row;
  start_windows();
  // Colours under the prompt that it must not change.
  for (int col = 1; col <= c.columns; ++col) {
    // Attributes run from 0x10 to 0x16 and neighbours differ, so a prompt writing one colour of
    // its own would show up in the comparison below.
    fill_cells(c.row, col, 1, 1, static_cast<uint16_t>(0x10 + col % 7), '.');
  }
  ScreenShot before = take_screen_shot(fake, c.row);
  fake.push_keys({'x', 'y'});

  press_any_key();

  ScreenShot after = take_screen_shot(fake, c.row);
  EXPECT_EQ(after.text_at(c.row, c.col, 17), "press any key ...");
  EXPECT_EQ(after.char_at(c.row, c.col - 1), '.');
  EXPECT_EQ(after.char_at(c.row, c.col + 17), '.');
  for (int col = 1; col <= c.columns; ++col) {
    EXPECT_EQ(after.attr_at(c.row, col), before.attr_at(c.row, col)) << "column " << col;
  }
  for (int row = 1; row < c.row; ++row) EXPECT_EQ(after.row_text(row), before.row_text(row));
  // Two keys were pushed, so one left means the prompt neither skipped the wait nor emptied the
  // queue.
  EXPECT_EQ(fake.keys_left(), 1u) << "one key taken";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PromptTest,
    ::testing::Values(PromptCase{"vga_25_rows", AdapterProfile::VGA_25, 3, 80, 25, 61},
                      PromptCase{"vga_43_rows", AdapterProfile::VGA_43, 3, 80, 43, 61},
                      PromptCase{"vga_50_rows", AdapterProfile::VGA_50, 3, 80, 50, 61},
                      PromptCase{"monochrome", AdapterProfile::MDA, 7, 80, 25, 61},
                      PromptCase{"cga_40_columns", AdapterProfile::CGA, 1, 40, 25, 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, PromptTakesAFunctionKeyWhole) {
  start_windows();
  // A function key comes as 0 and then its scan code; both must be taken, leaving one of three.
  fake.push_keys({0, 0x3B, 'n'});
  press_any_key();
  EXPECT_EQ(fake.keys_left(), 1u);
  EXPECT_EQ(read_key(), 'n') << "the next dialog does not see the scan code";
}

TEST_F(WindowTest, PromptIsAbsoluteWhateverWindowIsOpenAndStaysAfter) {
  start_windows();
  set_window_options(WO_SHADOW_RIGHT);
  // This covers rows 5 to 15 and columns 14 to 66, well clear of the prompt's row.
  open_window({5, 14, 11, 53, 0x1F, 0x13, 2, 2});
  fake.push_keys({13});
  press_any_key();
  EXPECT_EQ(shot().text_at(25, 61, 17), "press any key ...");
  close_window();
  EXPECT_EQ(shot().text_at(25, 61, 17), "press any key ...");
  EXPECT_EQ(fake.attr_at(25, 61), 0x70);
}

}  // namespace

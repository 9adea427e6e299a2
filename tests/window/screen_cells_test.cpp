// The primitive cell operations of the screen: writes, fills, copies and
// scrolls, the output position they leave, and the edges of the page.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "window_fixture.h"

namespace {

// Exercises the cell primitives directly, with no window open, and reads the results back from the
// fake display. SetUp runs detect_video first, because the primitives work from the video state it
// fills in, and then paints a pattern so that stray writes and untouched cells can be told apart.
// Many operations also leave an output position, which the next write_text_here or fill_cells_here
// starts from, so the tests check it along with the cells.
class ScreenTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    detect_video();
    paint_pattern();
  }
  // The position is a zero-based cell count on an 80-column page, while rows and columns here
  // start at 1: 322 is row 322 / 80 + 1 = 5, column 322 % 80 + 1 = 3.
  int output_row() { return video_state().output_position / 80 + 1; }
  int output_col() { return video_state().output_position % 80 + 1; }
};

TEST_F(ScreenTest, KeepAttributeWritesOnlyCharacters) {
  fill_cells(3, 5, 1, 10, 0x1F, 'x');
  write_text_at(3, 6, ATTR_KEEP_WORD, "AB");
  // Bit 15 decides by itself: the 0x42 in the low byte must not reach the screen, so the cell
  // keeps 0x1F.
  write_text_at(3, 9, 0x8042, "C");  // bit 15 set beside an attribute
  fill_cells(3, 11, 1, 2, ATTR_KEEP_WORD, 'D');
  EXPECT_EQ(shot().text_at(3, 5, 10), "xABxCxDDxx");
  EXPECT_EQ(attr_picture(fake, 3, 5, 1, 10, WINDOW_LEGEND), "tttttttttt\n");
}

TEST_F(ScreenTest, WritesTakeTheAttributeByte) {
  write_text_at(2, 2, 0x131F, "Z");
  EXPECT_EQ(fake.attr_at(2, 2), 0x1F) << "only the low byte is the attribute";
}

TEST_F(ScreenTest, CentredTextStartsHalfTheSpareColumnsIn) {
  struct Case {
    int left, right;
    const char* text;
    int col;
  };
  // The start is left + (right - left + 1 - length) / 2, rounded down. For 21 to 60 and 15
  // characters that is 21 + 25 / 2 = 33.
  const Case cases[] = {
      {1, 80, "ABCD", 39},
      {1, 80, "ABCDE", 38},
      {15, 65, "NOTE ANALYSIS AND VALUATION", 27},
      {21, 60, "Program halted.", 33},
      {1, 2, "X", 1},  // the odd spare column goes to the right
      {10, 10, "X", 10},
  };
  for (const Case& c : cases) {
    paint_pattern();
    write_text_centered(9, c.left, c.right, 0x1F, c.text);
    int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(shot().text_at(9, c.col, length), c.text) << c.text;
    // The cell before the text must not have been coloured. Text starting in column 1 has no such
    // cell, so column 80 of the same row is looked at instead.
    EXPECT_NE(fake.attr_at(9, c.col - 1 > 0 ? c.col - 1 : 80), 0x1F) << c.text;
    EXPECT_EQ(output_row(), 9);
    EXPECT_EQ(output_col(), c.col + length) << c.text;
  }
}

TEST_F(ScreenTest, EmptyTextsMoveOrKeepTheOutputPosition) {
  ScreenShot before = shot();
  set_output_position(3, 3);
  // An empty text given a place still moves the output position there, whereas the empty
  // write_text_here below leaves it where it is.
  write_text_at(7, 9, 0x1F, "");
  EXPECT_EQ(shot(), before) << "nothing written";
  EXPECT_EQ(output_row(), 7);
  EXPECT_EQ(output_col(), 9);
  write_text_here(0x1F, "");
  EXPECT_EQ(output_row(), 7);
  EXPECT_EQ(output_col(), 9);
  EXPECT_EQ(shot(), before);
  write_text_here(0x1F, "AB");
  EXPECT_EQ(shot().text_at(7, 9, 2), "AB");
  // Starts at column 11 because the two characters before it moved the position on from 9.
  write_text_here(0x1F, "C");
  EXPECT_EQ(shot().text_at(7, 11, 1), "C");
}

TEST_F(ScreenTest, TextPastTheLastColumnGoesOnAtTheNextRow) {
  write_text_at(4, 79, 0x1F, "ABCD");
  EXPECT_EQ(shot().text_at(4, 79, 2), "AB");
  EXPECT_EQ(shot().text_at(5, 1, 2), "CD");
  EXPECT_EQ(output_row(), 5);
  EXPECT_EQ(output_col(), 3);
  place_cursor_at_output();
  EXPECT_EQ(fake.cursor_row(), 5);
  EXPECT_EQ(fake.cursor_col(), 3);
}

TEST_F(ScreenTest, FillsLeaveTheOutputPositionAfterTheLastCell) {
  // Three rows of four columns end at row 4, column 6, so the position is left at row 4, column 7.
  fill_cells(2, 3, 3, 4, 0x1F, '#');
  EXPECT_EQ(shot().text_at(4, 3, 4), "####");
  EXPECT_EQ(output_row(), 4);
  EXPECT_EQ(output_col(), 7);

  set_output_position(10, 20);
  fill_cells_here(2, 3, 0x13, '*');
  EXPECT_EQ(shot().text_at(10, 20, 3), "***");
  EXPECT_EQ(shot().text_at(11, 20, 3), "***") << "each row starts in the same column";
  EXPECT_NE(fake.char_at(11, 19), '*');
  EXPECT_NE(fake.char_at(11, 23), '*');
  EXPECT_EQ(output_row(), 11);
  EXPECT_EQ(output_col(), 23);
}

TEST_F(ScreenTest, SaveCopiesRowsOfCharacterThenAttribute) {
  write_text_at(2, 2, 0x1F, "AB");
  write_text_at(3, 2, 0x2E, "CD");
  uint8_t buffer[8];
  // The buffer needs height * width * 2 bytes, here 8, with the rows packed one after another.
  save_cells(2, 2, 2, 2, buffer);
  const uint8_t expected[8] = {'A', 0x1F, 'B', 0x1F, 'C', 0x2E, 'D', 0x2E};
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(expected, expected + 8));

  // The buffer holds no place of its own, so the block can be put back somewhere else on the
  // screen.
  restore_cells(20, 70, 2, 2, buffer);
  EXPECT_EQ(screen_picture(fake, 20, 70, 2, 2), "AB\nCD\n");
  EXPECT_EQ(fake.attr_at(21, 71), 0x2E);
}

TEST_F(ScreenTest, OneRowScrollsJustBlankThatRow) {
  // With a height of 1 there is no row to move, and both directions must come to the same result:
  // the row blanked in the given attribute and the output position at its left end.
  for (auto scroll : {scroll_cells_up, scroll_cells_down}) {
    paint_pattern();
    ScreenShot before = shot();
    scroll(8, 11, 1, 10, 0x1F);
    ScreenShot after = shot();
    EXPECT_EQ(after.text_at(8, 11, 10), std::string(10, ' '));
    EXPECT_EQ(attr_picture(after, 8, 11, 1, 10, WINDOW_LEGEND), "tttttttttt\n");
    EXPECT_EQ(after.text_at(8, 10, 1), before.text_at(8, 10, 1));
    EXPECT_EQ(after.text_at(8, 21, 1), before.text_at(8, 21, 1));
    EXPECT_EQ(after.row_text(7), before.row_text(7));
    EXPECT_EQ(after.row_text(9), before.row_text(9));
    EXPECT_EQ(output_row(), 8);
    EXPECT_EQ(output_col(), 11);
  }
}

TEST_F(ScreenTest, ScrollsMoveTheRectangleByOneRow) {
  // Rows 5 to 8 each get their own digit and attribute, row 6 being '6' in 0x16, so the checks can
  // tell that characters and colours move together.
  for (int row = 5; row <= 8; ++row)
    write_text_at(row, 11, 0x10 + row, std::string(10, char('0' + row)).c_str());
  ScreenShot before = shot();

  // Row 5 is lost, the rest move up and row 8 is blanked; the output position is left at the start
  // of the blanked row.
  scroll_cells_up(5, 11, 4, 10, 0x1F);
  EXPECT_EQ(screen_picture(fake, 5, 11, 4, 10), "6666666666\n7777777777\n8888888888\n          \n");
  EXPECT_EQ(fake.attr_at(5, 11), 0x16);
  EXPECT_EQ(output_row(), 8);
  EXPECT_EQ(output_col(), 11);

  // Works on the result of the scroll up, so the row of fives does not come back: 6, 7 and 8
  // return to their old rows and row 5 is the blank one.
  scroll_cells_down(5, 11, 4, 10, 0x1F);
  EXPECT_EQ(screen_picture(fake, 5, 11, 4, 10), "          \n6666666666\n7777777777\n8888888888\n");
  EXPECT_EQ(fake.attr_at(8, 20), 0x18);
  EXPECT_EQ(output_row(), 5);
  EXPECT_EQ(output_col(), 11);

  // Columns 1 to 10 and 21 to 80 lie outside the rectangle and must be as they were before both
  // scrolls.
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(shot().text_at(row, 1, 10), before.text_at(row, 1, 10));
    EXPECT_EQ(shot().text_at(row, 21, 60), before.text_at(row, 21, 60));
  }
}

TEST_F(ScreenTest, ZeroSizedRectanglesAreLeftAlone) {
  using Operation = std::function<void(int height, int width, uint8_t* buffer)>;
  const Operation operations[] = {
      [](int h, int w, uint8_t*) { fill_cells(5, 5, h, w, 0x1F, '#'); },
      [](int h, int w, uint8_t* b) { save_cells(5, 5, h, w, b); },
      [](int h, int w, uint8_t* b) { restore_cells(5, 5, h, w, b); },
      [](int h, int w, uint8_t*) { scroll_cells_up(5, 5, h, w, 0x1F); },
      [](int h, int w, uint8_t*) { scroll_cells_down(5, 5, h, w, 0x1F); },
  };
  int index = 0;
  for (const Operation& operation : operations) {
    for (auto [height, width] : {std::pair{0, 5}, std::pair{5, 0}}) {
      // The 0xEE filling shows whether save_cells stores anything for an empty rectangle; the
      // screen shot covers the operations that write to the display.
      std::vector<uint8_t> buffer(64, 0xEE);
      ScreenShot before = shot();
      operation(height, width, buffer.data());
      EXPECT_EQ(shot(), before) << "operation " << index << " " << height << "x" << width;
      EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE)) << "operation " << index;
    }
    ++index;
  }
}

TEST_F(ScreenTest, NothingIsWrittenPastTheLastCellOfThePage) {
  using Operation = std::function<void()>;
  // Sized for the restore below: 8 columns of 2 bytes in 3 rows.
  const uint8_t block[8 * 2 * 3] = {};
  const Operation operations[] = {
      [] { write_text_at(25, 78, 0x1F, "ABCDEFG"); },
      [] { fill_cells(25, 75, 3, 10, 0x1F, '#'); },
      [] { fill_cells(24, 1, 5, 80, 0x1F, '#'); },
      [&block] { restore_cells(25, 78, 3, 8, block); },
      [] { scroll_cells_down(24, 1, 4, 80, 0x1F); },
      [] { scroll_cells_up(25, 1, 3, 80, 0x1F); },
  };
  uint8_t* memory = fake.display_memory(SEG_COLOUR);
  int index = 0;
  for (const Operation& operation : operations) {
    paint_pattern();
    // A page is 80 * 25 * 2 = 4000 bytes. The rest of the segment is marked with 0xEE again for
    // each operation, so one changed byte past row 25 is caught and blamed on the right operation.
    std::fill(memory + 80 * 25 * 2, memory + DISPLAY_SEGMENT_BYTES, 0xEE);
    operation();
    std::vector<uint8_t> beyond(memory + 80 * 25 * 2, memory + DISPLAY_SEGMENT_BYTES);
    EXPECT_EQ(beyond, std::vector<uint8_t>(beyond.size(), 0xEE)) << "operation " << index;
    ++index;
  }
  paint_pattern();
  // Columns 78 to 80 take ABC; the other four characters fall past the page and are dropped.
  write_text_at(25, 78, 0x1F, "ABCDEFG");
  EXPECT_EQ(shot().text_at(25, 78, 3), "ABC") << "the part on the page is written";
}

TEST_F(ScreenTest, SnowAvoidanceWaitsForRetraceAndWritesTheSameCells) {
  ScreenShot unpaced;
  // The order matters: the VGA run, which needs no waiting, leaves its screen in unpaced for the
  // CGA run to be compared with.
  for (AdapterProfile profile : {AdapterProfile::VGA_25, AdapterProfile::CGA}) {
    reset_screen_modules();
    fake.pose_as(profile);
    detect_video();
    paint_pattern();
    // Counted after the pattern is painted, so that only the operations below add to the
    // difference.
    unsigned polls = fake.retrace_polls();
    write_text_at(3, 3, 0x1F, "snow");
    fill_cells(5, 5, 2, 6, 0x13, '#');
    scroll_cells_up(4, 4, 4, 8, 0x1F);
    uint8_t buffer[2 * 4 * 2];
    save_cells(3, 3, 2, 4, buffer);
    restore_cells(10, 10, 2, 4, buffer);
    if (profile == AdapterProfile::VGA_25) {
      EXPECT_EQ(fake.retrace_polls(), polls) << "no waiting without snow avoidance";
      unpaced = shot();
    } else {
      EXPECT_GT(fake.retrace_polls(), polls);
      EXPECT_EQ(shot().cells, unpaced.cells);
    }
  }
}

TEST_F(ScreenTest, CursorServices) {
  // Row and column differ so that a swap would show, and the values are checked both through the
  // module and on the fake, so a setter and getter wrong in the same way do not pass.
  set_cursor_position(12, 34);
  EXPECT_EQ(read_cursor_row(), 12);
  EXPECT_EQ(read_cursor_col(), 34);
  EXPECT_EQ(fake.cursor_row(), 12);
  EXPECT_EQ(fake.cursor_col(), 34);
  set_cursor_shape(0x0507);
  EXPECT_EQ(read_cursor_shape(), 0x0507);
  EXPECT_EQ(fake.cursor_shape(), 0x0507);
}

}  // namespace

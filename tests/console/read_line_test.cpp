// Typed lines: editing with backspace, keys that never reach the buffer,
// the capacity limit, and the echo in the text area.
#include <memory>
#include <ostream>
#include <vector>

#include "console_fixture.h"

namespace {

struct LineCase {
  const char* name;
  size_t capacity;
  std::vector<int> keys;  // ended by Enter (13) where the case needs one
  const char* stored;
  // The 8 cells from the start of the field after the line ends ('.' is an
  // untouched cell), and the cursor column then.
  const char* echo;
  int cursor_col;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase LINE_CASES[] = {
    {"plain", 20, {'A', 'b', '1', 13}, "Ab1", "Ab1.....", 4},
    {"enter_alone", 20, {13}, "", "........", 1},
    {"backspace_mid_line", 20, {'A', 'B', 8, 'C', 13}, "AC", "AC......", 3},
    {"backspace_at_start", 20, {8, 8, 'A', 13}, "A", "A.......", 2},
    {"backspace_past_start", 20, {'A', 'B', 'C', 8, 8, 8, 8, 'X', 13}, "X", "X  .....", 2},
    // The second code of an extended key is a letter's code (K, S, I):
    // it must not be taken as typed.
    {"extended_keys_ignored", 20, {0, 0x4B, 'A', 0, 0x53, 'B', 0, 0x49, 13}, "AB", "AB......", 3},
    {"longer_than_buffer", 4, {'A', 'B', 'C', 'D', 'E', 'F', 13}, "ABC", "ABC.....", 4},
    // Dropped keys take no place: the backspace removes the last kept one.
    {"backspace_after_overflow", 4, {'A', 'B', 'C', 'D', 'E', 8, 'X', 13}, "ABX", "ABX.....", 4},
    {"capacity_one", 1, {'A', 'B', 13}, "", "........", 1},
};

class ReadLineTest : public ConsoleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, StoresAndEchoesTheEditedLine) {
  const LineCase& c = GetParam();
  for (int key : c.keys) fake->push_keys({key});
  put_text(6, 10, ":");
  put_cursor(6, 11);

  // Exactly the capacity, so that a write past it is caught.
  std::unique_ptr<char[]> buffer(new char[c.capacity]);
  read_line(buffer.get(), c.capacity);

  EXPECT_STREQ(buffer.get(), c.stored);
  EXPECT_EQ(text_at(6, 11, 8), c.echo);
  EXPECT_EQ(text_at(6, 10, 1), ":") << "nothing left of the field is touched";
  EXPECT_EQ(fake->cursor_row(), 6);
  EXPECT_EQ(fake->cursor_col(), 10 + c.cursor_col);
  EXPECT_EQ(fake->keys_left(), 0u) << "the line ends at Enter, not before";
}

INSTANTIATE_TEST_SUITE_P(Editing, ReadLineTest, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ReadLineStopsAtEnterAndLeavesTheRestOfTheKeys) {
  fake->push_text("AB\rCD\r");
  put_cursor(5, 11);
  char first[10], second[10];
  read_line(first, sizeof first);
  EXPECT_STREQ(first, "AB");
  EXPECT_EQ(fake->keys_left(), 3u);
  read_line(second, sizeof second);
  EXPECT_STREQ(second, "CD");
}

TEST_F(ConsoleTest, ReadLineEchoesInTheTextAttribute) {
  fake->push_text("AB\b\r");
  put_cursor(5, 12);
  char line[10];
  read_line(line, sizeof line);
  EXPECT_EQ(fake->attr_at(5, 12), ECHO_ATTR);
  EXPECT_EQ(fake->attr_at(5, 13), ECHO_ATTR) << "the blank left by backspace too";
  EXPECT_EQ(fake->attr_at(5, 11), BACKGROUND_ATTR);
  EXPECT_EQ(fake->attr_at(5, 14), BACKGROUND_ATTR);
}

TEST_F(ConsoleTest, EchoWrapsAtTheAreaEdgeAndScrollsTheAreaOnly) {
  put_text(5, 11, "1111111111");
  put_text(6, 11, "2222222222");
  put_cursor(7, 18);
  fake->push_text("ABCDE\r");

  char line[20];
  read_line(line, sizeof line);

  EXPECT_STREQ(line, "ABCDE");
  // After C the cursor leaves the last row of the area: the area's rows move
  // up one, the last becomes blank in the echo attribute, D and E go there.
  EXPECT_EQ(text_at(5, 10, 12), ".2222222222.");
  EXPECT_EQ(text_at(6, 10, 12), "........ABC.");
  EXPECT_EQ(text_at(7, 10, 12), ".DE        .");
  EXPECT_EQ(fake->attr_at(7, 20), ECHO_ATTR);
  EXPECT_EQ(fake->row_text(4), std::string(80, '.'));
  EXPECT_EQ(fake->row_text(8), std::string(80, '.'));
  EXPECT_EQ(fake->cursor_row(), 7);
  EXPECT_EQ(fake->cursor_col(), 13);
}

// A backspace takes the last character off the screen as well as out of the
// buffer, also when its echo wrapped the cursor onto the next row.
TEST_F(ConsoleTest, BackspaceAfterTheEchoWrappedErasesTheLastCharacterShown) {
  put_cursor(5, 11);
  fake->push_text("ABCDEFGHIJ\bX\r");
  char line[20];
  read_line(line, sizeof line);
  EXPECT_STREQ(line, "ABCDEFGHIX");
  EXPECT_EQ(text_at(5, 11, 10), "ABCDEFGHIX") << "the screen shows the line that was stored";
  EXPECT_EQ(fake->row_text(6).substr(10, 10), "..........");
  EXPECT_EQ(fake->cursor_row(), 6);
  EXPECT_EQ(fake->cursor_col(), 11);
}

TEST_F(ConsoleTest, ReadLineWithZeroCapacityReadsNothing) {
  fake->push_text("A\r");
  char untouched = '#';
  read_line(&untouched, 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(fake->keys_left(), 2u);
}

}  // namespace

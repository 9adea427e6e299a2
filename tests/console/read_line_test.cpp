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

// The echo keeps to the row it began on, from the cursor to the area's right
// edge: a longer line slides left in that field, its last characters shown
// and the cursor on the blank after them, and nothing else of the area (the
// prompt before the field, the rows around it) moves or changes.
struct FieldCase {
  const char* name;
  int start_col;  // where the cursor stands when the line begins
  std::string keys;
  std::string stored;
  const char* field;  // the cells from start_col to column 20
  int cursor_col;
};

const FieldCase FIELD_CASES[] = {
    // A line that fits touches no cell past its end, as ever.
    {"fits", 15, "ABCD\r", "ABCD", "ABCD..", 19},
    {"fills_all_but_the_cursor_cell", 15, "ABCDE\r", "ABCDE", "ABCDE.", 20},
    {"one_past", 15, "ABCDEF\r", "ABCDEF", "BCDEF ", 20},
    // 150 characters where the buffer holds 99.
    {"pasted_and_cut_at_the_capacity", 15, std::string(150, 'Q') + "\r", std::string(99, 'Q'),
     "QQQQQ ", 20},
    {"backspaced_until_it_fits", 15, "ABCDEFGH\b\b\b\r", "ABCDE", "ABCDE ", 20},
    {"backspaced_back_into_the_field", 15, "ABCDEFGH\b\b\b\b\bXY\r", "ABCXY", "ABCXY ", 20},
    {"backspaced_to_nothing", 15, "ABCDEFGH" + std::string(12, '\b') + "Z\r", "Z", "Z     ", 16},
    {"field_of_one_cell", 20, "ABC\bD\r", "ABD", " ", 20},
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldTest : public ConsoleTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTest, EchoStaysInItsRowFromTheCursorToTheAreaEdge) {
  const FieldCase& c = GetParam();
  put_text(5, 11, "1111111111");
  put_text(6, 11, "Serial:");
  put_text(7, 11, "3333333333");
  put_cursor(6, c.start_col);
  fake->push_text(c.keys);

  char line[100];
  read_line(line, sizeof line);

  EXPECT_EQ(line, c.stored);
  EXPECT_EQ(text_at(5, 10, 12), ".1111111111.");
  EXPECT_EQ(text_at(6, 10, c.start_col - 10),
            std::string(".Serial:...").substr(0, c.start_col - 10));
  EXPECT_EQ(text_at(6, c.start_col, 21 - c.start_col), c.field);
  EXPECT_EQ(text_at(6, 21, 1), ".") << "nothing right of the area";
  EXPECT_EQ(text_at(7, 10, 12), ".3333333333.");
  EXPECT_EQ(fake->row_text(4), std::string(80, '.'));
  EXPECT_EQ(fake->row_text(8), std::string(80, '.'));
  EXPECT_EQ(fake->cursor_row(), 6);
  EXPECT_EQ(fake->cursor_col(), c.cursor_col);
  EXPECT_EQ(fake->keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(LongLines, FieldTest, ::testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ReadLineWithZeroCapacityReadsNothing) {
  fake->push_text("A\r");
  char untouched = '#';
  read_line(&untouched, 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(fake->keys_left(), 2u);
}

}  // namespace

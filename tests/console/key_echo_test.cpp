// Single keys with and without echo, and the upper-casing of menu keys.
#include <vector>

#include "console_fixture.h"

namespace {

// Feeds key codes through the fake platform and checks what reading them returns, which cells
// change and where the cursor ends, then tests the upper-casing of codes by itself. The fixture
// fills the screen with dots, so a cell that still holds one was not written.
TEST_F(ConsoleTest, ReadKeyHandsOutCodesOneAtATimeWithoutEcho) {
  fake->push_keys({'a', 0, 0x3B, 27});
  // An echo would start at this cell, the first of the four compared below.
  put_cursor(5, 11);
  std::vector<int> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(read_key());
  EXPECT_EQ(codes, (std::vector<int>{'a', 0, 0x3B, 27}));
  EXPECT_EQ(text_at(5, 11, 4), "....");
  EXPECT_EQ(fake->cursor_col(), 11);
}

TEST_F(ConsoleTest, ReadKeyEchoShowsTheKeyAsTypedAtTheCursor) {
  fake->push_keys({'s'});
  put_cursor(6, 15);
  EXPECT_EQ(read_key_echo(), 's');
  EXPECT_EQ(fake->char_at(6, 15), 's') << "a lower-case key is echoed in lower case";
  EXPECT_EQ(fake->attr_at(6, 15), ECHO_ATTR);
  EXPECT_EQ(fake->cursor_row(), 6);
  EXPECT_EQ(fake->cursor_col(), 16);
}

TEST_F(ConsoleTest, ReadKeyEchoOfAnExtendedKeyShowsNothingForItsFirstCode) {
  fake->push_keys({0, 0x49});
  put_cursor(6, 15);
  EXPECT_EQ(read_key_echo(), 0);
  EXPECT_EQ(fake->char_at(6, 15), '.');
  EXPECT_EQ(fake->cursor_col(), 15);
  // The second code is still queued: the echoing read took only the 0.
  EXPECT_EQ(read_key(), 0x49);
}

TEST_F(ConsoleTest, ReadKeyEchoAtTheLastCellOfTheAreaWrapsTheCursor) {
  fake->push_keys({'R'});
  put_cursor(6, AREA_RIGHT);
  read_key_echo();
  EXPECT_EQ(fake->char_at(6, AREA_RIGHT), 'R');
  // Column 21 lies outside the text area, whose last column is 20.
  EXPECT_EQ(fake->char_at(6, AREA_RIGHT + 1), '.');
  EXPECT_EQ(fake->cursor_row(), 7);
  EXPECT_EQ(fake->cursor_col(), AREA_LEFT);
}

TEST(ToUpper, MapsOnlyTheLettersAToZ) {
  struct Case {
    int in, out;
  };
  // The characters next to both letter ranges catch a bound off by one; 0xE1 is 'a' with the high
  // bit set and must not be taken for it.
  const Case cases[] = {
      {'a', 'A'}, {'m', 'M'},   {'z', 'Z'},   {'A', 'A'},   {'Z', 'Z'},   {'`', '`'},
      {'{', '{'}, {'@', '@'},   {'[', '['},   {'0', '0'},   {0, 0},       {27, 27},
      {13, 13},   {0x49, 0x49}, {0x81, 0x81}, {0xE1, 0xE1}, {0xFF, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << "code " << c.in;
}

}  // namespace

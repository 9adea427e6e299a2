// Standard output written onto a page as the PC teletype does it.
#include "platform/teletype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small page shows the wrap and the scroll without 2000 cells of noise.
class TeletypeTest : public testing::Test {
 protected:
  static constexpr int ROWS = 3;
  static constexpr int COLS = 5;

  TeletypeTest() : cells_(ROWS * COLS * 2) {
    for (size_t i = 0; i < cells_.size(); i += 2) {
      cells_[i] = '.';
      cells_[i + 1] = 0x1F;
    }
  }

  void write(const std::string& text) {
    teletype_write(TeletypePage{cells_.data(), ROWS, COLS, 0x07}, &row_, &col_, text.data(),
                   text.size());
  }

  std::string picture() const {
    std::string out;
    for (int r = 0; r < ROWS; ++r) {
      for (int c = 0; c < COLS; ++c) out += static_cast<char>(cells_[(r * COLS + c) * 2]);
      out += '\n';
    }
    return out;
  }

  uint8_t attribute_at(int r, int c) const { return cells_[(r * COLS + c) * 2 + 1]; }

  std::vector<uint8_t> cells_;
  int row_ = 0;
  int col_ = 0;
};

TEST_F(TeletypeTest, CarriageReturnLineFeedAndBackspace) {
  write("ab\r\ncd\bX");
  EXPECT_EQ(picture(), "ab...\ncX...\n.....\n");
  EXPECT_EQ(row_, 1);
  EXPECT_EQ(col_, 2);
  EXPECT_EQ(attribute_at(1, 1), 0x07);
  EXPECT_EQ(attribute_at(1, 2), 0x1F);  // untouched cells keep their attribute
  write("\r\b\b");                      // backspace stops at the first column
  EXPECT_EQ(col_, 0);
}

TEST_F(TeletypeTest, WrapsAfterTheLastColumnAndScrollsAtTheBottom) {
  write("12345678");
  EXPECT_EQ(picture(), "12345\n678..\n.....\n");
  write("\r\nx\r\ny");
  // "12345" scrolled off; the new bottom row is blank in the output attribute.
  EXPECT_EQ(picture(), "678..\nx....\ny    \n");
  EXPECT_EQ(attribute_at(2, 4), 0x07);
  EXPECT_EQ(row_, 2);
  EXPECT_EQ(col_, 1);
}

TEST_F(TeletypeTest, FillingTheLastCellScrollsOnce) {
  row_ = 2;
  write("vwxyz");
  EXPECT_EQ(picture(), ".....\nvwxyz\n     \n");
  EXPECT_EQ(row_, 2);
  EXPECT_EQ(col_, 0);
}

TEST_F(TeletypeTest, TabsBellAndEveryOtherByte) {
  write("a\tb\a\x01\xCD");
  // The tab pads to column 8, past the end of this five-column row.
  EXPECT_EQ(picture(), "a    \nb\x01\xCD..\n.....\n");
}

}  // namespace

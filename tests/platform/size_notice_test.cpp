// The size notice fitted to terminals from just too small down to one cell.
#include "platform/size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the wrapped lines back into one string with a single space at each break, so a phrase can
// be found even where the notice wrapped inside it.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

TEST(SizeNotice, FitsEveryTerminalSize) {
  for (int columns = 1; columns <= 100; ++columns) {
    for (int rows = 1; rows <= 30; ++rows) {
      // The notice is checked wherever either measure falls short: 100 x 24 and 79 x 30 are still
      // tried, and 80 x 25 is the first size skipped.
      if (columns >= 80 && rows >= 25) continue;
      std::vector<std::string> lines = size_notice_lines(columns, rows);
      ASSERT_FALSE(lines.empty()) << columns << " x " << rows;
      ASSERT_LE(static_cast<int>(lines.size()), rows) << columns << " x " << rows;
      for (const std::string& line : lines) {
        ASSERT_LE(static_cast<int>(line.size()), columns) << columns << " x " << rows;
        ASSERT_FALSE(line.empty());
      }
      // The size asked for is always there, whole or as far as it fits.
      std::string text = joined(lines);
      // The last form covers widths below six: at 3 columns substr gives "80x", and the whole text
      // must equal it.
      ASSERT_TRUE(text.find("80 x 25") != std::string::npos ||
                  text.find("80x25?") != std::string::npos ||
                  std::string("80x25?").substr(0, columns) == text)
          << columns << " x " << rows << ": " << text;
    }
  }
}

TEST(SizeNotice, TakesTheLongestWordingThatFits) {
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
  };
  // The widths decide each break. At 40 columns "Please make the terminal at least" takes 33, and
  // a space with "80 x 25" would make 41, so the size moves down whole. At 10 x 1 the size found
  // is dropped, since "80x25? 10x1" needs 11.
  const Case cases[] = {
      {79,
       25,
       {"Please make the terminal at least 80 x 25 characters (it is 79 x 25), or press",
        "ESC to quit."}},
      // Wrapped between words; a size is never split.
      {40,
       10,
       {"Please make the terminal at least", "80 x 25 characters (it is 40 x 10), or",
        "press ESC to quit."}},
      {20, 3, {"Needs 80 x 25, is", "20 x 3. ESC quits."}},
      {40, 1, {"Needs 80 x 25, is 40 x 1. ESC quits."}},
      {22, 1, {"80x25? 22x1 ESC quits"}},
      {16, 1, {"80x25? 16x1 ESC"}},
      {12, 1, {"80x25? 12x1"}},
      {6, 2, {"80x25?", "6x2"}},
      {10, 1, {"80x25?"}},
      {3, 1, {"80x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(size_notice_lines(c.columns, c.rows), c.lines) << c.columns << " x " << c.rows;
  }
}

TEST(SizeNotice, NamesTheSizeFoundAndEscWhereverThereIsRoom) {
  // The list takes its element type from the first entry, which is why only that one spells out
  // std::pair.
  for (auto [columns, rows] : {std::pair{40, 10}, {70, 20}, {79, 24}, {30, 2}, {16, 1}}) {
    std::string text = joined(size_notice_lines(columns, rows));
    EXPECT_NE(text.find(std::to_string(columns)), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(rows)), std::string::npos) << text;
    EXPECT_NE(text.find("ESC"), std::string::npos) << text;
  }
}

}  // namespace

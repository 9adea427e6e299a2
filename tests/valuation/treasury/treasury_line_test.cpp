// The reader of the Treasury's table lines: lines of the form, with blank
// and left-off fields, and the lines it must refuse rather than guess at.
#include "valuation/treasury/treasury_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Holds a single line's reader and a whole file's reader to exact results. The line cases pass
// text straight to read_treasury_line, where a null return means success and other returns are the
// problem text. The file cases write bytes to a temporary file and check which lines
// read_treasury_file keeps, how it numbers them and how it words an error. FULL serves both
// groups: eleven characters of series, redemption year and month, and issue year, then twelve
// six-digit values in cents, January first, so 009565 reads as 9565.
const char* const FULL =
    "S1992051969009565009565009565009565009658009355009355009355009355009355009445009146";

TEST(TreasuryLine, ReadsEveryColumnOfAFullLine) {
  TreasuryLine line;
  ASSERT_EQ(read_treasury_line(FULL, line), nullptr);
  EXPECT_EQ(line.series, 'S');
  EXPECT_EQ(line.redemption_year, 1992);
  EXPECT_EQ(line.redemption_month, 5);
  EXPECT_EQ(line.issue_year, 1969);
  const int32_t expected[12] = {9565, 9565, 9565, 9565, 9658, 9355,
                                9355, 9355, 9355, 9355, 9445, 9146};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(line.cents[i], expected[i]) << i;
}

TEST(TreasuryLine, BlankAndLeftOffFieldsReadAsBlank) {
  TreasuryLine line;
  // January to April blank, the rest there.
  ASSERT_EQ(
      read_treasury_line(
          "S1992051967                        011409011128011129011129011129011129011235010829",
          line),
      nullptr);
  // The 24 blanks after the issue year are four whole fields, so 011409 lands at index 4, May, and
  // is not moved up to January.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(line.cents[i], TREASURY_BLANK) << i;
  EXPECT_EQ(line.cents[4], 11409);
  EXPECT_EQ(line.cents[11], 10829);
  // November and December left off, and a line of no fields at all.
  ASSERT_EQ(read_treasury_line(
                "S2018121970013671013671013671013671013804013870013870013870013870013870", line),
            nullptr);
  // Ten fields follow the issue year, so index 9, October, is the last one read from the text.
  EXPECT_EQ(line.cents[9], 13870);
  EXPECT_EQ(line.cents[10], TREASURY_BLANK);
  EXPECT_EQ(line.cents[11], TREASURY_BLANK);
  // Eleven characters are the shortest line accepted; one fewer is refused in the next test.
  ASSERT_EQ(read_treasury_line("E1992051980", line), nullptr);
  EXPECT_EQ(line.series, 'E');
  EXPECT_EQ(line.cents[0], TREASURY_BLANK);
}

TEST(TreasuryLine, RefusesLinesNotOfTheForm) {
  const std::string full = FULL;
  struct Case {
    std::string text;
    const char* problem;
  };
  // Each text is compared with one exact message, so the order of the checks matters where a line
  // breaks two rules: SX9920519690 also has a stray character after its issue year, yet the digits
  // are what is reported. The closing carriage return is refused because the line reader does not
  // strip line ends.
  const Case cases[] = {
      {"", "the line is shorter than its series, month and year"},
      {"S199205196", "the line is shorter than its series, month and year"},
      {"s" + full.substr(1), "the series is not a capital letter"},
      {"S1992 51969", "the redemption year and month are not digits"},
      {"SX9920519690", "the redemption year and month are not digits"},
      {"S1992131969", "the redemption month is not 01 to 12"},
      {"S1992001969", "the redemption month is not 01 to 12"},
      {"S199205196A", "the issue year is not digits"},
      {full + "0", "the values do not end on a whole field"},
      {full.substr(0, full.size() - 1), "the values do not end on a whole field"},
      {full + "009146", "the line has more than twelve values"},
      {"S1992051969009565 09565", "a value is neither six digits nor six blanks"},
      {"S1992051969009565-09565", "a value is neither six digits nor six blanks"},
      {"S1992051969009565000000", "a value is zero"},
      {full + "\r", "the values do not end on a whole field"},
  };
  for (const Case& c : cases) {
    TreasuryLine line;
    const char* problem = read_treasury_line(c.text, line);
    ASSERT_NE(problem, nullptr) << '"' << c.text << '"';
    EXPECT_STREQ(problem, c.problem) << '"' << c.text << '"';
  }
}

class TreasuryFile : public ::testing::Test {
 protected:
  // A file of the test's own: ctest runs the cases of this fixture side by
  // side, each in a process of its own.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("treasury_line_test_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
       std::to_string(getpid()) + ".asc");
  void TearDown() override { std::filesystem::remove(path); }
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // reader opens it; binary mode keeps each \r\n as written.
  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
};

TEST_F(TreasuryFile, TakesTheLinesOfItsSeriesWithEitherLineEnd) {
  // Other series are skipped unread, however they look.
  write(std::string("E1992051980004897\r\n") + FULL + "\r\nN not a table line\n\n" +
        "S1992061970009146\n");
  std::vector<TreasuryFileLine> lines;
  std::string error;
  ASSERT_TRUE(read_treasury_file(path.string(), 'S', lines, error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line_number, 2);
  EXPECT_EQ(lines[0].line.cents[11], 9146);
  EXPECT_EQ(lines[1].line_number, 5);
  EXPECT_EQ(lines[1].line.redemption_month, 6);
  EXPECT_EQ(lines[1].line.cents[0], 9146);
}

TEST_F(TreasuryFile, NamesTheFileAndLineOfABadLine) {
  // The second line has four characters after its issue year, short of a six-character field.
  write(std::string(FULL) + "\r\nS19920619700091\r\n");
  std::vector<TreasuryFileLine> lines;
  std::string error;
  EXPECT_FALSE(read_treasury_file(path.string(), 'S', lines, error));
  EXPECT_EQ(error, path.string() + ":2: the values do not end on a whole field");

  // With no file there is no line to name, so the message carries the path alone. TearDown then
  // removes a path already gone, which std::filesystem::remove does not treat as an error.
  std::filesystem::remove(path);
  EXPECT_FALSE(read_treasury_file(path.string(), 'S', lines, error));
  EXPECT_EQ(error, path.string() + ": cannot be read");
}

}  // namespace

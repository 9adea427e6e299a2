// One line of the Treasury's redemption value tables, the form in which it
// published them every half-year. By 1-based column:
//
//   column  width  meaning
//   1       1      series letter ('S' for Savings Notes, others for other bonds)
//   2       4      redemption year
//   6       2      redemption month, 01 to 12
//   8       4      issue year
//   12      6 * n  n fields (n up to 12), the value in cents of $25 of face
//                  value issued in January ... December of the issue year and
//                  redeemed in the redemption month; six blanks where no bond
//                  was issued in that month. Trailing fields may be left off.
//
// This reader knows the columns only; which series, years and months make
// sense is for its caller to judge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int TREASURY_FIELDS = 12;
constexpr int32_t TREASURY_BLANK = 0;  // a field of blanks, or one left off

struct TreasuryLine {
  char series = 0;
  int redemption_year = 0;
  int redemption_month = 0;
  int issue_year = 0;
  int32_t cents[TREASURY_FIELDS] = {};
};

// Reads one line, its line end already taken off. nullptr when it is a line
// of this form; otherwise what is wrong with it, and `line` is not to be used.
const char* read_treasury_line(std::string_view text, TreasuryLine& line);

struct TreasuryFileLine {
  int line_number = 0;  // 1-based, in its file
  TreasuryLine line;
};

// Reads the lines of `series` from a whole table file, line ends LF or CR LF,
// skipping the lines of other series and empty lines. false with `error` set
// ("file:line: what") when the file cannot be read or one of its lines of
// that series is not of the form above.
bool read_treasury_file(const std::string& path, char series, std::vector<TreasuryFileLine>& lines,
                        std::string& error);

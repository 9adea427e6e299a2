// The reader of the Treasury's table lines. Every column is fixed, so a line
// is taken apart by position; a field is six digits or six blanks and
// anything else is refused rather than guessed at.
#include "valuation/treasury/treasury_line.h"

#include <fstream>
#include <sstream>

namespace {

constexpr size_t HEADER_WIDTH = 11;
constexpr size_t FIELD_WIDTH = 6;

// Exactly `text.size()` decimal digits.
bool read_digits(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  int32_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  value = number;
  return true;
}

}  // namespace

const char* read_treasury_line(std::string_view text, TreasuryLine& line) {
  if (text.size() < HEADER_WIDTH) return "the line is shorter than its series, month and year";
  if (text[0] < 'A' || text[0] > 'Z') return "the series is not a capital letter";
  line = TreasuryLine{};
  line.series = text[0];
  int32_t year = 0, month = 0, issue_year = 0;
  if (!read_digits(text.substr(1, 4), year) || !read_digits(text.substr(5, 2), month))
    return "the redemption year and month are not digits";
  if (month < 1 || month > 12) return "the redemption month is not 01 to 12";
  if (!read_digits(text.substr(7, 4), issue_year)) return "the issue year is not digits";
  line.redemption_year = year;
  line.redemption_month = month;
  line.issue_year = issue_year;

  std::string_view fields = text.substr(HEADER_WIDTH);
  if (fields.size() % FIELD_WIDTH != 0) return "the values do not end on a whole field";
  if (fields.size() > FIELD_WIDTH * TREASURY_FIELDS) return "the line has more than twelve values";
  for (size_t i = 0; i * FIELD_WIDTH < fields.size(); ++i) {
    std::string_view field = fields.substr(i * FIELD_WIDTH, FIELD_WIDTH);
    if (field == "      ") continue;
    int32_t cents = 0;
    if (!read_digits(field, cents)) return "a value is neither six digits nor six blanks";
    // No note is worth nothing; a zero would read as a blank field later.
    if (cents == 0) return "a value is zero";
    line.cents[i] = cents;
  }
  return nullptr;
}

bool read_treasury_file(const std::string& path, char series, std::vector<TreasuryFileLine>& lines,
                        std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string text;
  int line_number = 0;
  while (std::getline(in, text)) {
    ++line_number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] != series) continue;
    TreasuryFileLine read;
    read.line_number = line_number;
    if (const char* problem = read_treasury_line(text, read.line)) {
      std::ostringstream message;
      message << path << ":" << line_number << ": " << problem;
      error = message.str();
      return false;
    }
    lines.push_back(read);
  }
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return true;
}

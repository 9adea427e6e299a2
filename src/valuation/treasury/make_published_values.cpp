// Build-time tool: reads the Treasury's table files and writes the C++
// source of the program's published values (published_values.h).
//
//   make_published_values OUTPUT.cpp TABLE.asc...
//
// Only the Savings Notes lines ('S') are taken. The build stops here, with
// the file and line, when the files cannot make one table: a line that is
// not of the Treasury's form, an issue year outside 1967 to 1970, a month
// that the built-in table already covers, two files that give one month
// different values, a published month without all four issue years, or a
// first published month that does not follow the built-in ones.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "valuation/treasury/table_months.h"
#include "valuation/treasury/treasury_line.h"

namespace {

constexpr int ISSUE_YEARS = ISSUE_MONTHS / 12;

struct Column {
  bool year_seen[ISSUE_YEARS] = {};
  int32_t cents[ISSUE_MONTHS] = {};
};

struct Origin {
  std::string file;
  int line_number;
};

bool fail(const std::string& message) {
  std::cerr << "make_published_values: " << message << "\n";
  return false;
}

std::string where(const std::string& file, int line_number) {
  return file + ":" + std::to_string(line_number) + ": ";
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds one file's lines; a month and issue year met before must carry the
// same values as before.
bool add_file(const std::string& path, std::map<int32_t, Column>& columns,
              std::map<std::pair<int32_t, int>, Origin>& origins) {
  std::vector<TreasuryFileLine> lines;
  std::string error;
  if (!read_treasury_file(path, 'S', lines, error)) return fail(error);
  for (const TreasuryFileLine& read : lines) {
    const TreasuryLine& line = read.line;
    CalendarMonth month = CalendarMonth::of(line.redemption_year, line.redemption_month);
    int year_index = line.issue_year - FIRST_ISSUE_MONTH.year();
    if (year_index < 0 || year_index >= ISSUE_YEARS)
      return fail(where(path, read.line_number) + "the issue year is not 1967 to 1970");
    if (month <= LAST_BUILT_IN_MONTH)
      return fail(where(path, read.line_number) + "the month is one of the built-in months");
    Column& column = columns[month.number];
    int32_t* cents = &column.cents[year_index * 12];
    auto key = std::make_pair(month.number, year_index);
    if (column.year_seen[year_index]) {
      for (int i = 0; i < TREASURY_FIELDS; ++i) {
        if (cents[i] != line.cents[i]) {
          const Origin& first = origins[key];
          return fail(where(path, read.line_number) + "the values differ from those of " +
                      first.file + ":" + std::to_string(first.line_number));
        }
      }
      continue;
    }
    column.year_seen[year_index] = true;
    origins[key] = {path, read.line_number};
    for (int i = 0; i < TREASURY_FIELDS; ++i) cents[i] = line.cents[i];
  }
  return true;
}

bool check_columns(const std::map<int32_t, Column>& columns) {
  if (columns.empty()) return fail("no Savings Notes lines in the table files");
  if (CalendarMonth{columns.begin()->first} != LAST_BUILT_IN_MONTH + 1)
    return fail("the first published month is not the month after the built-in ones");
  for (const auto& [number, column] : columns) {
    for (bool seen : column.year_seen) {
      if (!seen)
        return fail(month_text(CalendarMonth{number}) + " lacks the line of an issue year");
    }
  }
  return true;
}

bool write_source(const std::string& path, const std::map<int32_t, Column>& columns,
                  const std::string& sources) {
  CalendarMonth first{columns.begin()->first};
  CalendarMonth last{columns.rbegin()->first};
  int count = last - first + 1;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "// Made by make_published_values from " << sources << ".\n"
      << "// Do not edit: the build writes it again when those files change.\n"
      << "#include \"valuation/values/published_values.h\"\n\nnamespace {\n\n"
      << "constexpr int32_t CENTS[" << count << "][ISSUE_MONTHS] = {\n";
  std::vector<int> latest(count);
  int latest_column = 0;
  for (int c = 0; c < count; ++c) {
    CalendarMonth month = first + c;
    auto found = columns.find(month.number);
    out << "    // " << month_text(month);
    if (found == columns.end()) {
      out << ": not published\n    {},\n";
    } else {
      latest_column = c;
      out << "\n    {";
      for (int i = 0; i < ISSUE_MONTHS; ++i) out << (i ? ", " : "") << found->second.cents[i];
      out << "},\n";
    }
    latest[c] = latest_column;
  }
  out << "};\n\nconstexpr int16_t LATEST_PUBLISHED[" << count << "] = {";
  for (int c = 0; c < count; ++c) out << (c % 16 ? " " : "\n    ") << latest[c] << ",";
  out << "\n};\n\n}  // namespace\n\n"
      << "const PublishedValues& published_values() {\n"
      << "  static constexpr PublishedValues VALUES{CalendarMonth{" << first.number << "}, "
      << count << ", CENTS, LATEST_PUBLISHED,\n                                           \""
      << sources << "\"};\n  return VALUES;\n}\n";
  out.close();
  if (!out) return fail(path + ": cannot be written");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_published_values OUTPUT.cpp TABLE.asc...\n";
    return 2;
  }
  std::map<int32_t, Column> columns;
  std::map<std::pair<int32_t, int>, Origin> origins;
  std::string sources;
  for (int i = 2; i < argc; ++i) {
    if (!add_file(argv[i], columns, origins)) return 1;
    sources += (i > 2 ? ", " : "") + base_name(argv[i]);
  }
  if (!check_columns(columns) || !write_source(argv[1], columns, sources)) return 1;
  return 0;
}

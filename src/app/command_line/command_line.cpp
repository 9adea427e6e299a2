// A small table-driven option parser. Short options take their value
// attached or as the next argument (-C DIR, -CDIR); long options take it
// after '=' or as the next argument (--period 3, --period=3). "--" ends the
// options. The one operand the program takes is the file of --import; any
// other argument that is not an option is an error. Every argument is
// looked at before anything is decided, so a bad argument is reported even
// beside --help, and of two bad arguments the first is named.
#include "app/command_line/command_line.h"

#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "app/command_line/shown_text.h"
#include "platform/utf8.h"
#include "valuation/values/month_range.h"
#include "valuation/values/published_values.h"
#include "valuation/values/redemption_table.h"
#include "valuation/values/redemption_values.h"

namespace {

enum class OptionId {
  HELP,
  VERSION,
  DIRECTORY,
  CHECK,
  EXPORT,
  PERIOD,
  MONTH,
  IMPORT,
  ALLOW_DUPLICATES
};

struct OptionSpec {
  OptionId id;
  char short_name;        // 0 when there is none
  const char* long_name;  // without the dashes; nullptr when there is none
  const char* value;      // what the value is called in messages; nullptr: takes none
};

constexpr OptionSpec OPTIONS[] = {
    {OptionId::HELP, 'h', "help", nullptr},
    {OptionId::VERSION, 0, "version", nullptr},
    {OptionId::DIRECTORY, 'C', nullptr, "a directory"},
    {OptionId::CHECK, 0, "check", nullptr},
    {OptionId::EXPORT, 0, "export", "a format"},
    {OptionId::PERIOD, 0, "period", "a redemption month from 1 to 6"},
    {OptionId::MONTH, 0, "month", "a redemption month as YYYY-MM"},
    {OptionId::IMPORT, 0, "import", "a format"},
    {OptionId::ALLOW_DUPLICATES, 0, "allow-duplicates", nullptr},
};

const OptionSpec* find_short(char name) {
  for (const OptionSpec& spec : OPTIONS)
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  return nullptr;
}

const OptionSpec* find_long(const std::string& name) {
  for (const OptionSpec& spec : OPTIONS)
    if (spec.long_name != nullptr && name == spec.long_name) return &spec;
  return nullptr;
}

// "1991-11": a month as --month takes it.
std::string iso_text(CalendarMonth month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", month.year(), month.month());
  return text;
}

struct Parse {
  explicit Parse(CalendarMonth current) : latest(current) { line.month = current; }
  CalendarMonth latest;
  CommandLine line;
  bool help = false;
  bool version = false;
  bool check = false;
  bool export_csv = false;
  bool import_csv = false;
  bool period_given = false;
  bool month_given = false;
  // The arguments that are no options, with their places on the line.
  std::vector<std::pair<size_t, std::string>> operands;
  // The place of the argument being parsed; the error kept is the one met
  // at the earliest place, and the combinations judged at the end come
  // after every argument.
  size_t at = 0;
  size_t error_at = SIZE_MAX;

  void fail_at(size_t place, const std::string& error) {
    if (line.error.empty() || place < error_at) {
      line.error = error;
      error_at = place;
    }
  }
  void fail(const std::string& error) { fail_at(at, error); }
  void fail_in_combination(const std::string& error) {
    if (line.error.empty()) fail_at(SIZE_MAX, error);
  }

  // Whether the format named for the export or the import is CSV, the one
  // format either knows; any other is an error.
  bool csv_format(const std::string& value, const char* mode) {
    if (value == "csv") return true;
    fail(std::string(mode) + " format " + quoted_text(value) + " is not known (csv is)");
    return false;
  }

  void take(const OptionSpec& spec, const std::string& shown, const std::string& value) {
    switch (spec.id) {
      case OptionId::HELP:
        help = true;
        break;
      case OptionId::VERSION:
        version = true;
        break;
      case OptionId::DIRECTORY:
        line.directories.push_back(value);
        break;
      case OptionId::CHECK:
        check = true;
        break;
      case OptionId::EXPORT:
        if (csv_format(value, "export")) export_csv = true;
        break;
      case OptionId::IMPORT:
        if (csv_format(value, "import")) import_csv = true;
        break;
      case OptionId::ALLOW_DUPLICATES:
        line.allow_duplicates = true;
        break;
      case OptionId::PERIOD:
        period_given = true;
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '6')
          line.month = period_month(value[0]);
        else
          fail(shown + " takes a redemption month from 1 to 6, not " + quoted_text(value));
        break;
      case OptionId::MONTH: {
        month_given = true;
        CalendarMonth month;
        if (parse_iso_month(value, month) && redemption_month_allowed(month, latest))
          line.month = month;
        else
          fail(shown + " takes a month from " + iso_text(FIRST_REDEMPTION_MONTH) + " to " +
               iso_text(latest) + " as YYYY-MM, not " + quoted_text(value));
        break;
      }
    }
  }

  // The whole line is parsed; then the first error, else the mode.
  CommandLine finish() {
    // The import takes one operand, the file; no other mode takes any.
    size_t allowed = import_csv ? 1 : 0;
    if (operands.size() > allowed)
      fail_at(operands[allowed].first,
              "unexpected argument " + quoted_text(operands[allowed].second));
    if (import_csv && !operands.empty()) line.import_file = operands.front().second;
    const char* modes[] = {check ? "--check" : nullptr, export_csv ? "--export" : nullptr,
                           import_csv ? "--import" : nullptr};
    const char* first_mode = nullptr;
    for (const char* mode : modes) {
      if (mode == nullptr) continue;
      if (first_mode != nullptr)
        fail_in_combination(std::string(first_mode) + " and " + mode + " cannot be used together");
      else
        first_mode = mode;
    }
    bool told = help || version;
    if (period_given && !export_csv && !told) fail_in_combination("--period goes with --export");
    if (month_given && !export_csv && !told) fail_in_combination("--month goes with --export");
    if (period_given && month_given)
      fail_in_combination("--period and --month cannot be used together");
    if (line.allow_duplicates && !import_csv && !told)
      fail_in_combination("--allow-duplicates goes with --import");
    if (import_csv && operands.empty() && !told)
      fail_in_combination("--import needs a file to read ('-' for standard input)");
    if (help)
      line.mode = CommandMode::HELP;
    else if (version)
      line.mode = CommandMode::VERSION;
    else if (check)
      line.mode = CommandMode::CHECK;
    else if (export_csv)
      line.mode = CommandMode::EXPORT_CSV;
    else if (import_csv)
      line.mode = CommandMode::IMPORT_CSV;
    return line;
  }
};

}  // namespace

CommandLine command_line_parse(const std::vector<std::string>& arguments, CalendarMonth latest) {
  Parse parse(latest);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool more = i + 1 < arguments.size();
    parse.at = i;
    if (argument == "--") {
      for (size_t k = i + 1; k < arguments.size(); ++k)
        parse.operands.emplace_back(k, arguments[k]);
      break;
    }
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      size_t equals = argument.find('=');
      std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      const OptionSpec* spec = find_long(name);
      std::string shown = "--" + name;
      if (spec == nullptr) {
        parse.fail("unknown option " + quoted_text(shown));
      } else if (spec->value == nullptr) {
        if (equals != std::string::npos)
          parse.fail(shown + " takes no value");
        else
          parse.take(*spec, shown, "");
      } else if (equals != std::string::npos) {
        parse.take(*spec, shown, argument.substr(equals + 1));
      } else if (more) {
        parse.take(*spec, shown, arguments[++i]);
      } else {
        parse.fail(shown + " needs " + spec->value);
      }
      continue;
    }
    if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      // A cluster of short options: -h, -Cdir; a value ends the cluster.
      for (size_t k = 1; k < argument.size(); ++k) {
        const OptionSpec* spec = find_short(argument[k]);
        std::string shown = std::string("-") + argument[k];
        if (spec == nullptr) {
          // Named as the character typed, not as the first byte of it.
          char32_t typed = 0;
          size_t length = utf8_decode(argument.data() + k, argument.size() - k, typed);
          parse.fail("unknown option " +
                     quoted_text("-" + argument.substr(k, length ? length : 1)));
          break;
        }
        if (spec->value == nullptr) {
          parse.take(*spec, shown, "");
          continue;
        }
        if (k + 1 < argument.size())
          parse.take(*spec, shown, argument.substr(k + 1));
        else if (more)
          parse.take(*spec, shown, arguments[++i]);
        else
          parse.fail(shown + " needs " + spec->value);
        break;
      }
      continue;
    }
    parse.operands.emplace_back(i, argument);
  }
  return parse.finish();
}

bool command_line_enter_directories(const CommandLine& line, std::string& error) {
  for (const std::string& directory : line.directories) {
    if (chdir(directory.c_str()) != 0) {
      error = "cannot work in " + quoted_text(directory) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

std::string command_line_usage(CalendarMonth latest) {
  return "Usage: savnotes [-C DIR]\n"
         "       savnotes [-C DIR] --check\n"
         "       savnotes [-C DIR] --export csv [--period N | --month YYYY-MM]\n"
         "       savnotes [-C DIR] --import csv [--allow-duplicates] FILE\n"
         "       savnotes --help | --version\n"
         "\n"
         "Keeps a register of US Savings Notes in the current directory and values\n"
         "them. Without options, runs the full-screen program.\n"
         "\n"
         "  -C DIR          work in DIR instead of the current directory\n"
         "  --check         check the register without changing it; status 0 when\n"
         "                  it is sound, 1 when anything is wrong\n"
         "  --export csv    write the registered notes and their values as CSV\n"
         "  --period N      redemption month of the export, 1 (" +
         month_text(period_month('1')) + ") to 6 (" + month_text(period_month('6')) +
         ")\n"
         "  --month YYYY-MM redemption month of the export, " +
         iso_text(FIRST_REDEMPTION_MONTH) + " to " + iso_text(latest) +
         "\n"
         "                  (this month, the default)\n"
         "  --import csv FILE\n"
         "                  add the notes of a CSV file (- for standard input), such\n"
         "                  as an export, all of them or none; notes already\n"
         "                  registered are skipped\n"
         "  --allow-duplicates\n"
         "                  add a note whose serial is registered with other data\n"
         "  -h, --help      show this text\n"
         "  --version       show the version and the months its table covers\n"
         "\n"
         "Exit status: 0 success, 1 failure or a damaged register, 2 usage error.\n";
}

std::string command_line_version() {
  const PublishedValues& published = published_values();
  return std::string("savnotes ") + SAVNOTES_VERSION + "\nredemption values for " +
         month_text(FIRST_REDEMPTION_MONTH) + " on:\n  " + month_text(FIRST_REDEMPTION_MONTH) +
         " to " + month_text(LAST_BUILT_IN_MONTH) + " built in\n  " + month_text(published.first) +
         " to " + month_text(last_published_month()) +
         " as the U.S. Treasury published them\n    (data/treasury: " + published.sources +
         ")\n  after " + month_text(last_published_month()) + " each note's final value\n";
}

std::string command_line_error_line(const std::string& error) {
  return "savnotes: " + error + "; see 'savnotes --help'\n";
}

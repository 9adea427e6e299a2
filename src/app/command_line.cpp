// A small table-driven option parser. Short options take their value
// attached or as the next argument (-C DIR, -CDIR); long options take it
// after '=' or as the next argument (--period 3, --period=3). "--" ends the
// options; the program takes no operands, so any argument that is not an
// option is an error. Every argument is looked at before anything is
// decided, so a bad argument is reported even beside --help.
#include "app/command_line.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "valuation/month_range.h"
#include "valuation/published_values.h"
#include "valuation/redemption_table.h"
#include "valuation/redemption_values.h"

namespace {

// Ties a row of OPTIONS to its case in Parse::take. A new option needs both: without a row it is
// reported as unknown, and without a case it is accepted and does nothing, since the switch has no
// default.
enum class OptionId { HELP, VERSION, DIRECTORY, CHECK, EXPORT, PERIOD, MONTH };

struct OptionSpec {
  OptionId id;
  char short_name;        // 0 when there is none
  const char* long_name;  // without the dashes; nullptr when there is none
  // Also decides the parsing: non-null makes command_line_parse look for a value, and the text
  // finishes the message "--period needs ...".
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
};

// The test against 0 keeps a NUL character in an argument from matching the rows that have no
// short name. The pointer returned is into OPTIONS, so it stays valid.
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

// The length of the UTF-8 character that starts at `at`, or 0 when the bytes
// there are no well-formed one (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, a value past U+10FFFF).
size_t utf8_length_at(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

// Whether the character of `length` bytes at `at` is one a terminal acts on
// rather than shows: a C0 control, DEL or a C1 control (U+0080 to U+009F).
bool control_character(const std::string& text, size_t at, size_t length) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

// An argument as it is echoed in an error line: each byte of a control
// character and each byte that is no part of a well-formed UTF-8 character
// becomes \xNN, so that an escape sequence typed or pasted into an argument
// is seen on the terminal, never obeyed by it.
std::string visible(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    size_t length = utf8_length_at(text, at);
    if (length != 0 && !control_character(text, at, length)) {
      shown.append(text, at, length);
    } else {
      if (length == 0) length = 1;
      for (size_t i = 0; i < length; ++i) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at + i]));
        shown += escape;
      }
    }
    at += length;
  }
  return shown;
}

// Built piece by piece: GCC 12 warns falsely on strings added together in
// optimised builds.
std::string quoted(const std::string& text) {
  std::string shown = "'";
  shown += visible(text);
  shown += '\'';
  return shown;
}

// "1991-11": a month as --month takes it.
std::string iso_text(CalendarMonth month) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d", month.year(), month.month());
  return text;
}

// Gathers what the arguments say. Options only set flags or values here; conflicts and the mode
// wait for finish, so the order of the options does not matter. `latest` is both the default month
// and the upper bound for --month.
struct Parse {
  explicit Parse(CalendarMonth current) : latest(current) { line.month = current; }
  CalendarMonth latest;
  CommandLine line;
  bool help = false;
  bool version = false;
  bool check = false;
  bool export_csv = false;
  bool period_given = false;
  bool month_given = false;

  // Keeps the first error only. Parsing goes on after it, and later calls change nothing.
  void fail(const std::string& error) {
    if (line.error.empty()) line.error = error;
  }

  // `shown` is the option with its dashes, for messages; `value` is empty for options that take
  // none. When an option that sets the month is repeated, the last valid value stands.
  void take(const OptionSpec& spec, const std::string& shown, const std::string& value) {
    switch (spec.id) {
      case OptionId::HELP:
        help = true;
        break;
      case OptionId::VERSION:
        version = true;
        break;
      case OptionId::DIRECTORY:
        // Repeats add up rather than replace: -C a -C b is kept as two steps, entered in turn.
        line.directories.push_back(value);
        break;
      case OptionId::CHECK:
        check = true;
        break;
      case OptionId::EXPORT:
        if (value == "csv")
          export_csv = true;
        else
          fail("export format " + quoted(value) + " is not known (csv is)");
        break;
      case OptionId::PERIOD:
        period_given = true;
        // The length test comes first, so an empty value never has its first character examined
        // and "12" is refused instead of read as 1.
        if (value.size() == 1 && value[0] >= '1' && value[0] <= '6')
          line.month = period_month(value[0]);
        else
          fail(shown + " takes a redemption month from 1 to 6, not " + quoted(value));
        break;
      case OptionId::MONTH: {
        month_given = true;
        CalendarMonth month;
        if (parse_iso_month(value, month) && redemption_month_allowed(month, latest))
          line.month = month;
        else
          fail(shown + " takes a month from " + iso_text(FIRST_REDEMPTION_MONTH) + " to " +
               iso_text(latest) + " as YYYY-MM, not " + quoted(value));
        break;
      }
    }
  }

  // The whole line is parsed; then the first error, else the mode.
  CommandLine finish() {
    if (check && export_csv) fail("--check and --export cannot be used together");
    // Help and version excuse a stray --period or --month, but not the two together: --help
    // --period 3 passes, while adding --month to it is an error.
    if (period_given && !export_csv && !help && !version) fail("--period goes with --export");
    if (month_given && !export_csv && !help && !version) fail("--month goes with --export");
    if (period_given && month_given) fail("--period and --month cannot be used together");
    // Help wins over version, and both win over check and export. With none of them the mode keeps
    // its initial value. The mode is set even when there is an error, so line.error has to be
    // looked at first.
    if (help)
      line.mode = CommandMode::HELP;
    else if (version)
      line.mode = CommandMode::VERSION;
    else if (check)
      line.mode = CommandMode::CHECK;
    else if (export_csv)
      line.mode = CommandMode::EXPORT_CSV;
    return line;
  }
};

}  // namespace

CommandLine command_line_parse(const std::vector<std::string>& arguments, CalendarMonth latest) {
  Parse parse(latest);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool more = i + 1 < arguments.size();
    if (argument == "--") {
      if (more) parse.fail("unexpected argument " + quoted(arguments[i + 1]));
      break;
    }
    if (argument.size() > 2 && argument.compare(0, 2, "--") == 0) {
      size_t equals = argument.find('=');
      std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      const OptionSpec* spec = find_long(name);
      std::string shown = "--" + name;
      if (spec == nullptr) {
        parse.fail("unknown option " + quoted(shown));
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
          size_t length = utf8_length_at(argument, k);
          parse.fail("unknown option " + quoted("-" + argument.substr(k, length ? length : 1)));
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
    parse.fail("unexpected argument " + quoted(argument));
  }
  return parse.finish();
}

// Each directory is entered from the one before, so relative paths build on each other. A failure
// stops there, with the earlier changes still in force.
bool command_line_enter_directories(const CommandLine& line, std::string& error) {
  for (const std::string& directory : line.directories) {
    if (chdir(directory.c_str()) != 0) {
      error = "cannot work in " + quoted(directory) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The month names are computed, but the range 1 to 6 is also written out in OPTIONS and in
// Parse::take; change them together.
std::string command_line_usage(CalendarMonth latest) {
  return "Usage: savnotes [-C DIR]\n"
         "       savnotes [-C DIR] --check\n"
         "       savnotes [-C DIR] --export csv [--period N | --month YYYY-MM]\n"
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

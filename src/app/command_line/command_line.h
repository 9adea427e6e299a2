// The program's command line: which mode a run is in (the full-screen
// program, the usage text, the version, the register check, the CSV export
// or the CSV import), the directories to work in, and the one-line usage error when the
// arguments make no sense. Parsing looks at nothing but the arguments; the
// directories are entered separately, so a test can parse any line.
#pragma once

#include <string>
#include <vector>

#include "notes/calendar/calendar_month.h"

enum class CommandMode { PROGRAM, HELP, VERSION, CHECK, EXPORT_CSV, IMPORT_CSV };

struct CommandLine {
  CommandMode mode = CommandMode::PROGRAM;
  // Every -C in order; each is entered from where the one before it led.
  std::vector<std::string> directories;
  // The redemption month of the export: that of --period N (a month of the
  // built-in table) or --month YYYY-MM, otherwise the current month.
  CalendarMonth month;
  // The file --import reads, as given ("-" for standard input), and whether
  // a row whose serial is registered only with other data is added.
  std::string import_file;
  bool allow_duplicates = false;
  // Empty, or what is wrong with the arguments, as one line without the
  // program's name.
  std::string error;
};

// `arguments` without the program's name; `latest` is the current month by
// the clock, the last month --month takes and the export's month when none
// is given.
CommandLine command_line_parse(const std::vector<std::string>& arguments, CalendarMonth latest);
// Changes to each directory of `line` in turn; false, with one line in
// `error`, at the first that cannot be entered.
bool command_line_enter_directories(const CommandLine& line, std::string& error);

// The text of --help and of --version, each ending in a newline; the usage
// names the months --month takes, up to `latest`.
std::string command_line_usage(CalendarMonth latest);
std::string command_line_version();
// The line printed for a usage error, pointing at --help, newline included.
std::string command_line_error_line(const std::string& error);

// The program's command line: which mode a run is in (the full-screen
// program, the usage text, the version, the register check or the CSV
// export), the directories to work in, and the one-line usage error when the
// arguments make no sense. Parsing looks at nothing but the arguments; the
// directories are entered separately, so a test can parse any line.
#pragma once

#include <string>
#include <vector>

enum class CommandMode { PROGRAM, HELP, VERSION, CHECK, EXPORT_CSV };

constexpr int DEFAULT_EXPORT_PERIOD = 6;

struct CommandLine {
  CommandMode mode = CommandMode::PROGRAM;
  // Every -C in order; each is entered from where the one before it led.
  std::vector<std::string> directories;
  int period = DEFAULT_EXPORT_PERIOD;  // redemption month of the export, 1 to 6
  // Empty, or what is wrong with the arguments, as one line without the
  // program's name.
  std::string error;
};

// `arguments` without the program's name.
CommandLine command_line_parse(const std::vector<std::string>& arguments);
// Changes to each directory of `line` in turn; false, with one line in
// `error`, at the first that cannot be entered.
bool command_line_enter_directories(const CommandLine& line, std::string& error);

// The text of --help and of --version, each ending in a newline.
std::string command_line_usage();
std::string command_line_version();
// The line printed for a usage error, pointing at --help, newline included.
std::string command_line_error_line(const std::string& error);

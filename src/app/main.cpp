// Program entry: makes sure of the standard descriptors, reads the command
// line and enters the directory it names, then either runs one of the
// command-line modes (usage, version, the register check, the CSV export) or
// checks that it runs on a terminal, installs the terminal as the platform,
// the index's fatal report through it and the journaled file layer under the
// register's index, and starts the full-screen program.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/csv_export.h"
#include "app/register_check.h"
#include "index/index.h"
#include "notes/full_disk.h"
#include "notes/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal_backend.h"
#include "valuation/month_range.h"

namespace {

// The check and the export read the register through the plain seam: the
// journaled layer would finish a leftover journal on opening notes.idx,
// which is the full-screen program's business, and they only report it.
int run_check() {
  RegisterCheck check = register_check();
  if (!check.refusal.empty()) std::fprintf(stderr, "%s\n", check.refusal.c_str());
  for (const std::string& line : check.lines) std::printf("%s\n", line.c_str());
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "savnotes: the report cannot be written\n");
    return 1;
  }
  return check.status;
}

int run_export(CalendarMonth month) {
  std::string refusal;
  int status = csv_export(month, std::cout, refusal);
  if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
  return status;
}

int print_text(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so that no file of the register can become
  // standard error. Without /dev/null no message could be shown safely.
  if (!standard_descriptors_open()) return 1;
  CalendarMonth latest = latest_redemption_month();
  CommandLine line = command_line_parse(std::vector<std::string>(argv + 1, argv + argc), latest);
  if (!line.error.empty()) {
    std::fputs(command_line_error_line(line.error).c_str(), stderr);
    return 2;
  }
  std::string why;
  if (!command_line_enter_directories(line, why)) {
    std::fputs(command_line_error_line(why).c_str(), stderr);
    return 2;
  }
  switch (line.mode) {
    case CommandMode::HELP:
      return print_text(command_line_usage(latest));
    case CommandMode::VERSION:
      return print_text(command_line_version());
    case CommandMode::CHECK:
      return run_check();
    case CommandMode::EXPORT_CSV:
      return run_export(line.month);
    case CommandMode::PROGRAM:
      break;
  }
  if (!note_files_can_be_saved()) {
    std::fprintf(stderr,
                 "savnotes: no change could be saved here: this directory does not let "
                 "savnotes make a new file in it\n");
    return 1;
  }
  if (!terminal_backend_usable(&why)) {
    std::fprintf(stderr, "savnotes: %s\n", why.c_str());
    return 1;
  }
  static TerminalPlatform terminal;
  terminal.set_files_never_printed(register_file_names());
  platform_install(&terminal);
  // On the screen a file error of the index is told as every fatal failure
  // is: its report on standard output, where the screen shows it, then the
  // terminal given back and status 1.
  index_set_fatal_handler(report_index_failure);
  // notes.idx is committed atomically: its changes reach the file only
  // through a journal at each commit, so that a crash at any instant leaves
  // it as the last commit made it. The work index of the reports needs none.
  static JournaledFileIo register_files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&register_files);
  platform_set_shutdown_hook(close_program_files);
  run_program();
}

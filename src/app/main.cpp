// Program entry: makes sure of the standard descriptors, reads the command
// line and enters the directory it names, then either runs one of the
// command-line modes (usage, version, the register check, the CSV export and
// import) or
// checks that it runs on a terminal, installs the terminal as the platform,
// the index's fatal report through it and the journaled file layer under the
// register's index, and starts the full-screen program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/command_line/csv_export.h"
#include "app/command_line/csv_import.h"
#include "app/command_line/register_check.h"
#include "app/command_line/shown_text.h"
#include "app/shell/app.h"
#include "index/index.h"
#include "notes/register/full_disk.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "platform/terminal_backend.h"
#include "valuation/values/month_range.h"

namespace {

// The check and the export read the register through the plain seam: the
// journaled layer refuses a read-only open of notes.idx beside a leftover
// journal, whose finishing is the full-screen program's business, and they
// report on notes.idx as that will leave it.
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

// Standard input as the import reads it.
class StandardInputSource : public ImportSource {
 public:
  long read(void* buffer, size_t n) override { return standard_input_read(buffer, n); }
};

// The seam below the import's journaled layer: notes.idx is read by copies,
// never seen in place. A view's pages would stay in the process's memory as
// long as the map of the file lasts, and an import of many notes reads the
// whole old index while its commit holds the new one's blocks.
class IndexReadByCopies : public ForwardingFileIo {
 public:
  using ForwardingFileIo::ForwardingFileIo;
  int open_file(const char* name) override { return noted(name, inner().open_file(name)); }
  int open_read_only(const char* name) override {
    return noted(name, inner().open_read_only(name));
  }
  int create_file(const char* name) override { return noted(name, inner().create_file(name)); }
  bool close_file(int handle) override {
    index_handles_.erase(handle);
    return inner().close_file(handle);
  }
  const void* view_at(int handle, int64_t position, size_t n) override {
    return index_handles_.count(handle) ? nullptr : inner().view_at(handle, position, n);
  }

 private:
  int noted(const char* name, int handle) {
    if (handle > 0 && std::strcmp(name, NOTE_INDEX_FILE) == 0) index_handles_.insert(handle);
    return handle;
  }
  std::set<int> index_handles_;
};

IndexReadByCopies& import_files_below() {
  static IndexReadByCopies below(posix_file_io());
  return below;
}

// A file error of the index in the middle of an import ends it at once: its
// lines, then status 1, nothing committed that the journal does not hold
// whole. What was left is judged below the journaled layer, which refuses
// a read-only open of notes.idx beside the journal.
[[noreturn]] void report_import_failure(const IndexFailure& failure) {
  std::fflush(stdout);
  file_io_install(&import_files_below());
  for (const std::string& line : import_index_failure_lines(failure))
    std::fprintf(stderr, "%s\n", line.c_str());
  std::_Exit(1);
}

// The import writes the register, so it runs over the journaled layer, as
// the full-screen program does: its one commit of notes.idx is atomic.
int run_import(const CommandLine& line) {
  static JournaledFileIo register_files(import_files_below(), {NOTE_INDEX_FILE});
  file_io_install(&register_files);
  index_set_fatal_handler(report_import_failure);
  ImportOptions options;
  options.allow_duplicates = line.allow_duplicates;
  ImportResult result;
  if (line.import_file == "-") {
    options.file_name = "(standard input)";
    StandardInputSource source;
    result = csv_import(source, options);
  } else {
    options.file_name = shown_text(line.import_file);
    FileImportSource source;
    std::string refusal;
    if (!source.open(line.import_file, refusal)) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 1;
    }
    result = csv_import(source, options);
  }
  for (const std::string& error : result.errors) std::fprintf(stderr, "%s\n", error.c_str());
  if (result.status == 0) std::printf("%s\n", result.summary.c_str());
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr,
                 "savnotes: the notes are imported, but the line saying so cannot be written\n");
    return 1;
  }
  return result.status;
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
    case CommandMode::IMPORT_CSV:
      return run_import(line);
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

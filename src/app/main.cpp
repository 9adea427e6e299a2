// Program entry: checks that it runs on a terminal, installs the terminal
// as the platform and the journaled file layer under the register's index,
// and starts the program. Arguments are not used.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "notes/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/platform.h"
#include "platform/terminal_backend.h"

int main() {
  std::string why;
  if (!terminal_backend_usable(&why)) {
    std::fprintf(stderr, "savnotes: %s\n", why.c_str());
    return 1;
  }
  static TerminalPlatform terminal;
  platform_install(&terminal);
  // notes.idx is committed atomically: its changes reach the file only
  // through a journal at each commit, so that a crash at any instant leaves
  // it as the last commit made it. The work index of the reports needs none.
  static JournaledFileIo register_files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&register_files);
  platform_set_shutdown_hook(close_program_files);
  run_program();
}

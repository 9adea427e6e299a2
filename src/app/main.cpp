// Program entry: checks that it runs on a terminal, installs the terminal
// as the platform and starts the program. Arguments are not used.
#include <cstdio>
#include <string>

#include "app/app.h"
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
  platform_set_shutdown_hook(close_program_files);
  run_program();
}

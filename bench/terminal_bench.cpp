// Terminal bytes: what the terminal backend sends for opening and closing the
// main menu window once, against a full repaint of the 80 x 25 screen. The
// backend writes into a temporary file standing in for the terminal, and the
// bytes are the growth of that file. Printed as a table; nothing is asserted.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "app/shell/app.h"
#include "platform/platform.h"
#include "platform/terminal_backend.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

long file_size(FILE* file) {
  std::fflush(file);
  struct stat st;
  return fstat(fileno(file), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct Figures {
  long open_bare = 0;     // frame, interior and shadow
  long open_menu = 0;     // the same with the title and the three lines
  long key_echo = 0;      // one typed letter echoed in the menu
  long close = 0;         // the screen given back
  long repaint_menu = 0;  // every cell again, with the menu showing
  long repaint_bare = 0;  // every cell again, on the bare background
};

Figures measure(const char* term) {
  Figures figures;
  FILE* input = std::fopen("/dev/null", "r");
  FILE* output = std::tmpfile();
  if (input == nullptr || output == nullptr) {
    std::perror("terminal_bench");
    std::exit(1);
  }
  {
    TerminalPlatform terminal(input, output, term);
    platform_install(&terminal);
    window_manager_reset();
    video_state_reset();
    detect_video();
    // The bare background with the prompt, as the main menu finds it.
    init_windows(0x70, /*clear_screen=*/true, /*keep_cursor=*/false);
    write_text_at(25, 61, 0xFFFF, "press any key ...");
    terminal.flush_screen();

    long before = file_size(output);
    set_window_options(WO_SHADOW_RIGHT);
    open_window(MAIN_MENU_WINDOW);
    place_cursor_at_output();
    terminal.flush_screen();
    figures.open_bare = file_size(output) - before;
    close_window();
    terminal.flush_screen();

    before = file_size(output);
    open_main_menu();
    terminal.flush_screen();
    figures.open_menu = file_size(output) - before;

    before = file_size(output);
    terminal.repaint_screen();
    terminal.flush_screen();
    figures.repaint_menu = file_size(output) - before;

    before = file_size(output);
    write_text_here(0xFFFF, "i");
    place_cursor_at_output();
    terminal.flush_screen();
    figures.key_echo = file_size(output) - before;

    before = file_size(output);
    close_window();
    terminal.flush_screen();
    figures.close = file_size(output) - before;

    before = file_size(output);
    terminal.repaint_screen();
    terminal.flush_screen();
    figures.repaint_bare = file_size(output) - before;
    platform_install(nullptr);
  }
  std::fclose(output);
  std::fclose(input);
  return figures;
}

}  // namespace

int main() {
  // The stand-in terminal has no size of its own; curses takes it from here.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  std::printf("Terminal bytes written (80 x 25 screen, main menu window 11 x 53 with shadow)\n\n");
  std::printf("%-16s %9s %9s %9s %9s %11s %11s %9s\n", "TERM", "open", "open", "key", "close",
              "repaint", "repaint", "open+close");
  std::printf("%-16s %9s %9s %9s %9s %11s %11s %9s\n", "", "bare", "menu", "echo", "", "with menu",
              "background", "/repaint");
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    Figures f = measure(term);
    std::printf("%-16s %9ld %9ld %9ld %9ld %11ld %11ld %8.0f%%\n", term, f.open_bare, f.open_menu,
                f.key_echo, f.close, f.repaint_menu, f.repaint_bare,
                f.repaint_menu > 0 ? 100.0 * (f.open_menu + f.close) / f.repaint_menu : 0.0);
  }
  std::printf(
      "\nopen menu: the window with its title and lines; open+close/repaint: opening and\n"
      "closing the menu once, against one full repaint of the screen with the menu showing.\n");
  return 0;
}

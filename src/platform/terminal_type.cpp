// The look-up of a terminal type, apart from the rest because the terminfo
// header defines a macro for every capability name (lines, columns, bell...).
#include "platform/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

TerminalTypeCheck check_terminal_type(const char* term_name) {
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term_name, STDOUT_FILENO, &error) != OK) return TerminalTypeCheck::UNKNOWN;
  // Without cursor addressing (a "dumb" terminal, a printing one) the screen
  // cannot be drawn at all; curses would start and show nothing.
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return addressable ? TerminalTypeCheck::USABLE : TerminalTypeCheck::NO_CURSOR_ADDRESSING;
}

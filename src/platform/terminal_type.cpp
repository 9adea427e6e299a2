// The look-up of a terminal type, apart from the rest because the terminfo
// header defines a macro for every capability name (lines, columns, bell...).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/terminal_screen.h"

bool terminal_type_known(const char* term_name) {
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term_name, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  set_curterm(previous);
  return true;
}

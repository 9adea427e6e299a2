// Whether a terminal type can carry the program's screen, asked of the
// terminal description database before curses starts.
#pragma once

enum class TerminalTypeCheck { USABLE, UNKNOWN, NO_CURSOR_ADDRESSING };
// Whether the terminal description database knows the terminal type and
// the type can place the cursor anywhere on the screen.
TerminalTypeCheck check_terminal_type(const char* term_name);

// Standard output for the lines the program leaves in the terminal, and the
// one way the program ends after a failure it cannot go on from. Both sit
// here, below every layer, so that the register and the index can end a run
// without the console or the screen.
#pragma once

#include <initializer_list>

// Writes the text to standard output, each line feed as carriage return plus
// line feed, as a terminal in raw mode needs.
void standard_output(const char* text);

// The one way the program ends after a failure it cannot go on from (a
// damaged index, a window limit, a register that cannot be opened):
// - `stdout_text`, when given, goes to standard output at once, where the
//   screen shows it; the `notices` are lines for the user to read after the
//   terminal is given back, on standard error, with the text of standard
//   output again if a screen was over it.
// - Nothing is committed: the orderly clean-up that a normal exit or a
//   signal runs is skipped, so a change half done stays undone and the next
//   start sees the register as it was at its last commit.
// - The terminal is restored and the process ends with status 1.
// A failure while ending (fatal_report reached again) ends at once.
[[noreturn]] void fatal_report(const char* stdout_text, std::initializer_list<const char*> notices);

// Texts from outside the program (arguments, file names, fields of a file
// read in) as the command-line modes echo them in their messages: safe to
// put on a terminal, since a text could hold an escape sequence that the
// terminal would obey rather than show.
#pragma once

#include <string>

// Each byte of a control character (C0, DEL, C1) and each byte that is no
// part of a well-formed UTF-8 character written as \xNN; the rest as it is.
std::string shown_text(const std::string& text);
// shown_text in single quotes: 'text'.
std::string quoted_text(const std::string& text);

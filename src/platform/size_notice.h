// The notice shown instead of the screen when the terminal is smaller than
// 80 x 25: the size wanted, the size found and ESC as the way out, made to
// fit whatever terminal it is shown in. Pure, so every size can be checked.
#pragma once

#include <string>
#include <vector>

// The lines of the notice for a terminal of `columns` x `rows`, none longer
// than `columns` and no more than `rows` of them. The longest wording that
// fits is taken, wrapped between words and never inside a size; at the
// smallest it is "80x25?", or as much of that as fits.
std::vector<std::string> size_notice_lines(int columns, int rows);

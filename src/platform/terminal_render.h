// How a PC text attribute and cursor shape look on a terminal: colours moved
// from PC order to terminal order, bright foregrounds as bright colours or
// bold, blink, and the monochrome adapter's underline, reverse and blank
// cells. Pure, so the mapping can be checked without a terminal; the
// backend turns the answers into curses calls.
#pragma once

#include <cstdint>

enum class ColourSupport {
  MONOCHROME,       // no colours, or too few colour pairs
  EIGHT_COLOURS,    // eight colours: bright foregrounds become bold
  SIXTEEN_COLOURS,  // bright foregrounds are colours 8 to 15
};

// What the terminal can do, from curses' has_colors(), COLORS and COLOR_PAIRS.
ColourSupport colour_support_for(bool has_colours, int colours, int colour_pairs);

// The terminal colour number (black 0, red 1, green 2, yellow 3, blue 4,
// magenta 5, cyan 6, white 7) of a PC colour 0 to 7 (black, blue, green,
// cyan, red, magenta, brown, light grey).
int terminal_colour_of_pc(int pc_colour);

struct CellLook {
  int fg = 7;  // terminal colour, 0 to 15; unused on a monochrome terminal
  int bg = 0;  // terminal colour, 0 to 7
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool blank = false;  // the character cannot be seen: draw a space instead
};

CellLook cell_look(uint8_t attribute, ColourSupport support);

// The colour pair for a look's fg and bg, from 1; REQUIRES fg != bg (a blank
// look never has them equal). Pair 0 is left alone: it is the terminal's own
// default colours, not black on black.
int colour_pair_of(int fg, int bg, ColourSupport support);
// How many pairs colour_pair_of hands out (pairs 1 to this number).
int colour_pairs_used(ColourSupport support);

// curs_set's argument for a cursor shape word: 0 hidden (bit 13, or a start
// line below the end line), 2 a block covering half the cell or more, 1 else.
int cursor_visibility(uint16_t shape, int char_height);

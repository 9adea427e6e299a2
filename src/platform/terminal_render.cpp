// Attribute and cursor mapping for the terminal backend.
#include "platform/terminal_render.h"

namespace {

constexpr int BLACK = 0;
constexpr int WHITE = 7;

// The monochrome adapter knows only a few patterns of foreground and
// background bits; everything else shows as normal text.
CellLook monochrome_look(uint8_t attribute) {
  CellLook look;
  int fg = attribute & 0x07;
  int bg = (attribute >> 4) & 0x07;
  if (fg == 0 && bg == 0) {
    look.blank = true;  // 00h, 08h, 80h and 88h: nothing is shown
    return look;
  }
  look.bold = (attribute & 0x08) != 0;
  look.blink = (attribute & 0x80) != 0;
  if (fg == 1 && bg == 0) look.underline = true;
  if (fg == 0 && bg == 7) look.reverse = true;
  return look;
}

}  // namespace

ColourSupport colour_support_for(bool has_colours, int colours, int colour_pairs) {
  if (!has_colours || colours < 8) return ColourSupport::MONOCHROME;
  if (colours >= 16 && colour_pairs > colour_pairs_used(ColourSupport::SIXTEEN_COLOURS)) {
    return ColourSupport::SIXTEEN_COLOURS;
  }
  if (colour_pairs > colour_pairs_used(ColourSupport::EIGHT_COLOURS)) {
    return ColourSupport::EIGHT_COLOURS;
  }
  return ColourSupport::MONOCHROME;
}

int terminal_colour_of_pc(int pc_colour) {
  static constexpr int ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ORDER[pc_colour & 7];
}

CellLook cell_look(uint8_t attribute, ColourSupport support) {
  if (support == ColourSupport::MONOCHROME) return monochrome_look(attribute);
  CellLook look;
  bool bright = (attribute & 0x08) != 0;
  look.fg = terminal_colour_of_pc(attribute & 0x07);
  look.bg = terminal_colour_of_pc((attribute >> 4) & 0x07);
  look.blink = (attribute & 0x80) != 0;
  if (support == ColourSupport::SIXTEEN_COLOURS) {
    if (bright) look.fg += 8;
  } else {
    look.bold = bright;
  }
  // A foreground in the background's colour is invisible, so such a cell
  // (the black shadows above all) is drawn as a space in a pair that only has
  // to get the background right. With eight colours a bold foreground counts
  // as its base colour, as many terminals show bold black as black.
  if (look.fg == look.bg) {
    look.blank = true;
    look.fg = look.bg == WHITE ? BLACK : WHITE;
    look.bold = false;
    look.blink = false;
  }
  return look;
}

int colour_pairs_used(ColourSupport support) {
  switch (support) {
    case ColourSupport::SIXTEEN_COLOURS:
      return 8 * 15;
    case ColourSupport::EIGHT_COLOURS:
      return 8 * 7;
    case ColourSupport::MONOCHROME:
      break;
  }
  return 0;
}

int colour_pair_of(int fg, int bg, ColourSupport support) {
  // Per background, the foregrounds other than the background itself, so
  // that eight colours fit the 64 pairs (63 usable) of the common terminals.
  int foregrounds = support == ColourSupport::SIXTEEN_COLOURS ? 15 : 7;
  int index = fg < bg ? fg : fg - 1;
  return 1 + bg * foregrounds + index;
}

int cursor_visibility(uint16_t shape, int char_height) {
  if (shape & 0x2000) return 0;
  int start = (shape >> 8) & 0x1F;
  int end = shape & 0x1F;
  if (start > end) return 0;
  // Shapes within the first eight lines are in the colour adapter's
  // eight-line cell, which the display scales to its own.
  int cell = end < 8 ? 8 : char_height;
  return (end - start + 1) * 2 >= cell ? 2 : 1;
}

// Code page 437, the PC character set, against Unicode: the glyph each of the
// 256 bytes shows on a text screen, the byte a typed Unicode character stands
// for, and plain ASCII stand-ins for terminals that cannot show Unicode.
//
// On the text screen no byte is a control character: 0x01 is a smiling face,
// 0x7F a house, and 0x00 and 0xFF show as blanks. The terminal backend uses
// these tables only at its edge, when cells go out and keys come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode character a display shows for the byte.
char32_t cp437_glyph(uint8_t byte);

// The byte whose glyph is `ch` (a few common look-alike characters, such as
// Greek small beta for sharp s, count too); -1 when code page 437 has none.
int cp437_from_unicode(char32_t ch);

// A printable ASCII character that looks like the byte's glyph: box drawing
// becomes + - = |, blocks and shades #, accented letters their base letter.
char cp437_ascii_lookalike(uint8_t byte);

// The program's upper case: a to z become A to Z; every other code stays,
// the PC's accented letters included.
constexpr int cp437_to_upper(int code) {
  return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}
inline void cp437_to_upper_in_place(char* text) {
  for (; *text != '\0'; ++text)
    *text = static_cast<char>(cp437_to_upper(static_cast<unsigned char>(*text)));
}

// Appends the UTF-8 encoding of `ch`.
void append_utf8(std::string& out, char32_t ch);

// Code page 437 text made fit for a line-oriented terminal, as UTF-8 glyphs
// or ASCII look-alikes: line feeds and tabs stay, carriage returns and the
// other control bytes are dropped.
std::string cp437_to_terminal_text(const char* bytes, size_t n, bool utf8);

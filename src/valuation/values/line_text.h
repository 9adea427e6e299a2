// Pieces of the report lines, put together without a general printf: the
// reports write one line per note, and formatting them was most of the work
// of printing a large register. Each gives exactly the bytes of the printf
// conversion it names.
#pragma once

#include <cstdint>
#include <string>

// `text` and then blanks up to `width` columns; a longer text is kept
// whole. printf's "%-<width>s".
void append_left(std::string& line, const char* text, int width);
// append_left for a text bound for paper, where a control byte would act
// (an ESC sequence, a line end) instead of showing: each of 0x01 to 0x1F
// is written as a caret and the character 0x40 above it ("^[" for ESC), and
// 0x7F as "^?", the way terminals show them. Every other byte, blanks and
// the PC's characters 0x80 to 0xFF among them, goes out as it is.
void append_left_visible(std::string& line, const char* text, int width);
// `value` with two decimals, rounded as printf rounds (to the nearest, an
// exact half to even), then blanks up to `width` columns. printf's
// "%-<width>.2f", which it falls back to for a value too large or not a
// number.
void append_fixed2_left(std::string& line, double value, int width);
// The figure append_fixed2_left shows for `value`, as a signed number of
// hundredths ("-0.00" gives 0); false for a value it leaves to printf.
bool fixed2_hundredths(double value, int64_t& hundredths);

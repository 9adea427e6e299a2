// UTF-8 read one character at a time, by the strict rules: a character is
// taken only in its shortest form, never a surrogate and never past
// U+10FFFF, so that each text has one reading and bytes that are no UTF-8
// are told apart from those that are.
#pragma once

#include <cstddef>

// The length of the well-formed UTF-8 character at the start of `bytes`
// (`n` of them available), 1 to 4, with its value in `ch`; 0 when the bytes
// there are none (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a value past U+10FFFF).
// REQUIRES: n > 0.
size_t utf8_decode(const char* bytes, size_t n, char32_t& ch);

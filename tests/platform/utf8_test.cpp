// The strict UTF-8 reading as a table: each length of character at its
// edges, and each kind of byte sequence that is no character.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds utf8_decode one byte string per table row and checks the length it returns and, for rows
// that hold a character, the code point it stores. The table drives a parameterised test, so each
// row runs and fails by itself under its own name.
struct Utf8Case {
  const char* name;
  std::string bytes;
  // Bytes the first character takes, not the size of the string: "\xC3\xA9x" holds three bytes but
  // expects 2.
  size_t length;  // 0: no character
  char32_t ch;
};

const Utf8Case UTF8_CASES[] = {
    {"nul", std::string(1, '\0'), 1, 0},
    {"ascii_last", "\x7F", 1, 0x7F},
    {"two_bytes_first", "\xC2\x80", 2, 0x80},
    {"two_bytes_last", "\xDF\xBF", 2, 0x7FF},
    {"three_bytes_first", "\xE0\xA0\x80", 3, 0x800},
    {"before_the_surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"after_the_surrogates", "\xEE\x80\x80", 3, 0xE000},
    {"three_bytes_last", "\xEF\xBF\xBF", 3, 0xFFFF},
    {"four_bytes_first", "\xF0\x90\x80\x80", 4, 0x10000},
    {"last_character", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"only_the_first_is_read", "\xC3\xA9x", 2, 0xE9},
    {"stray_continuation", "\x80", 0, 0},
    {"overlong_two", "\xC1\xBF", 0, 0},
    {"overlong_three", "\xE0\x9F\xBF", 0, 0},
    {"overlong_four", "\xF0\x8F\xBF\xBF", 0, 0},
    {"surrogate", "\xED\xA0\x80", 0, 0},
    {"past_the_last", "\xF4\x90\x80\x80", 0, 0},
    {"lead_of_five", "\xF8\x88\x80\x80\x80", 0, 0},
    {"cut_short", "\xE2\x82", 0, 0},
    {"continuation_missing", "\xE2\x28\xA1", 0, 0},
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReadsOneCharacterOrNone) {
  const Utf8Case& c = GetParam();
  // No row expects this value, so a decode that returns a length but leaves ch unwritten fails,
  // even for nul, whose character is 0.
  char32_t ch = 0xFFFFFFFF;
  EXPECT_EQ(utf8_decode(c.bytes.data(), c.bytes.size(), ch), c.length);
  if (c.length > 0) {
    EXPECT_EQ(static_cast<uint32_t>(ch), static_cast<uint32_t>(c.ch));
  }
}

// GoogleTest needs these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Test, ::testing::ValuesIn(UTF8_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Code page 437 both ways, the ASCII stand-ins and the text for a plain terminal.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

// The picks cover the control range, ASCII, accents, frames and blocks. Bytes 0x00 and 0x20 share
// the blank, while 0xFF has a no-break space of its own.
TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x13, U'\u203C'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xA8, U'\u00BF'}, {0xB0, U'\u2591'},
      {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xC4, U'\u2500'},
      {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'},
      {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << "byte " << int(c.byte);
  }
}

// The round trip also proves the glyphs of bytes 1 to 255 distinct: if two bytes shared one, at
// least one of them would come back as the other.
TEST(Cp437, EveryByteButNulComesBackFromItsGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<uint8_t>(byte))), byte) << byte;
  }
  // 0x00 shows as a blank; typing a blank gives the space.
  EXPECT_EQ(cp437_from_unicode(cp437_glyph(0)), 0x20);
}

TEST(Cp437, TypedCharactersWithoutAByteAreRefused) {
  // A code point below 256 is not taken as a byte: U+0080 is refused although byte 0x80 exists and
  // shows as U+00C7.
  for (char32_t ch : {U'\u20AC', U'\u4E2D', U'\u0080', U'\u00E3', U'\U0001F600'}) {
    EXPECT_EQ(cp437_from_unicode(ch), -1) << static_cast<unsigned>(ch);
  }
}

TEST(Cp437, CommonTwinsOfGlyphsAreTaken) {
  EXPECT_EQ(cp437_from_unicode(U'\u03B2'), 0xE1);  // beta for sharp s
  EXPECT_EQ(cp437_from_unicode(U'\u03BC'), 0xE6);  // mu for micro
  EXPECT_EQ(cp437_from_unicode(U'\u2126'), 0xEA);  // ohm for omega
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  // Copied before the locale changes, because a later setlocale may overwrite the string that
  // saved points to.
  std::string previous = saved ? saved : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int byte = 0; byte < 256; ++byte) {
    // wcwidth goes by LC_CTYPE and gives -1 for a control character, so bytes below 0x20 pass only
    // through their glyphs.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437_glyph(static_cast<uint8_t>(byte)))), 1)
        << "byte " << byte;
  }
  // The locale is process-wide, so it is put back for later tests; EXPECT_EQ lets a failing loop
  // still get here.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Cp437, LookalikesArePrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    char c = cp437_ascii_lookalike(static_cast<uint8_t>(byte));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << byte;
    if (byte >= 0x20 && byte <= 0x7E) {
      EXPECT_EQ(c, byte);
    }
  }
}

TEST(Cp437, LookalikesOfFramesAndBlocks) {
  struct Case {
    uint8_t first, last;  // a run of bytes
    const char* allowed;
  };
  const Case cases[] = {
      {0xB0, 0xB2, "#"},  // shades
      {0xDB, 0xDF, "#"},  // blocks
      {0xB3, 0xDA, "+-=|"},
  };
  for (const Case& c : cases) {
    for (int byte = c.first; byte <= c.last; ++byte) {
      EXPECT_NE(std::string(c.allowed).find(cp437_ascii_lookalike(byte)), std::string::npos)
          << "byte " << byte;
    }
  }
  // The double-line frame of the dialogs.
  std::string frame;
  // Corners, horizontal and vertical in turn: 0xC9 gives +, 0xCD gives =, 0xBB gives +, 0xBA gives
  // |, and the two lower corners give +.
  for (uint8_t byte : {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC}) frame += cp437_ascii_lookalike(byte);
  EXPECT_EQ(frame, "+=+|++");
  std::string single;
  for (uint8_t byte : {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xC5}) {
    single += cp437_ascii_lookalike(byte);
  }
  EXPECT_EQ(single, "+-+|+++");
  EXPECT_EQ(cp437_ascii_lookalike(0x00), ' ');
  EXPECT_EQ(cp437_ascii_lookalike(0xFF), ' ');
  EXPECT_EQ(cp437_ascii_lookalike(0x82), 'e');
  EXPECT_EQ(cp437_ascii_lookalike(0x9A), 'U');
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t ch;
    const char* utf8;
  };
  // One character for each UTF-8 length, from one byte to four.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2554', "\xE2\x95\x94"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_utf8(out, c.ch);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Cp437, TextForAPlainTerminal) {
  // Bytes 0x0D and 0x07 have glyphs, yet here they are dropped as controls, while newline and tab
  // stay.
  const std::string in = "Total\xCD\xCD\r\n\x07\tend \x82t\xE9";
  EXPECT_EQ(cp437_to_terminal_text(in.data(), in.size(), true),
            "Total\xE2\x95\x90\xE2\x95\x90\n\tend \xC3\xA9t\xCE\x98");
  EXPECT_EQ(cp437_to_terminal_text(in.data(), in.size(), false), "Total==\n\tend etO");
}

TEST(Cp437ToUpper, InPlaceChangesOnlyLetters) {
  // The backquote and brace sit just outside a to z and catch a range one too wide; 0x81, a
  // lowercase u with diaeresis, stays as it is.
  char text[] = "ab-12z{`\x81q";
  cp437_to_upper_in_place(text);
  EXPECT_STREQ(text, "AB-12Z{`\x81Q");
}

}  // namespace

// The key decoder against the bytes real terminals send: xterm (normal and
// application cursor mode), tmux and screen, and the Linux console; each
// case is the byte string of one or more keys and the PC codes they give.
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the bytes terminals send for keys become PC key codes, for whole strings and for
// input that stops halfway. Most tests pass a table to expect_cases, which compares the complete
// list from decode_key_bytes, so a missing, extra or misplaced code fails. The last two drive a
// KeyDecoder directly, because its answer depends on when feed, feed_after_pause and timeout are
// called. A key without a character is two entries in a list, 0 and then its code.
struct KeyCase {
  const char* name;
  // A string made from a plain literal ends at the first NUL, so the Ctrl-@ case passes its
  // length, 2, by hand.
  std::string bytes;
  std::vector<int> codes;
};

// A failed EXPECT lets the loop go on, so one run names all broken cases.
void expect_cases(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode_key_bytes(c.bytes), c.codes) << c.name;
  }
}

// A hex escape takes in all hex digits after it, so a following a or b needs a literal of its own:
// "\x95b" would be one escape, too big for a char. Characters beyond ASCII give their byte in code
// page 437; one without a byte there vanishes and leaves the next key intact.
TEST(KeyDecoder, CharactersAndControlCodes) {
  expect_cases({
      {"letters and digits", "aI7", {'a', 'I', '7'}},
      {"Enter, Ctrl-J, Tab", "\r\n\t", {13, 10, 9}},
      {"Ctrl-C and Ctrl-H", "\x03\x08", {3, 8}},
      {"DEL is the Backspace of most terminals", "\x7f", {8}},
      {"e acute", "\xc3\xa9", {0x82}},
      {"double corner", "\xe2\x95\x94", {0xC9}},
      {"pound", "\xc2\xa3", {0x9C}},
      {"euro has no byte",
       "\xe2\x82\xac"
       "Z",
       {'Z'}},
      {"a character of four bytes has none",
       "\xf0\x9f\x98\x80"
       "q",
       {'q'}},
      {"a cut UTF-8 character is dropped, the next kept",
       "\xe2\x95"
       "a",
       {'a'}},
      {"a stray continuation byte is dropped",
       "\x95"
       "b",
       {'b'}},
      {"Ctrl-@ (a NUL byte) is 0 then 3", std::string("\0x", 2), {0, 3, 'x'}},
  });
}

// In ESC ESC [A the first ESC is a key of its own, 27, and the second opens the cursor sequence,
// which gives 0 and 0x48.
TEST(KeyDecoder, EscapeAndTwoEscapesCloseTogether) {
  expect_cases({
      {"ESC alone, then the timeout", "\x1b", {27}},
      {"ESC ESC", "\x1b\x1b", {27, 27}},
      {"three ESCs", "\x1b\x1b\x1b", {27, 27, 27}},
      {"ESC, then ESC starting a cursor key", "\x1b\x1b[A", {27, 0, 0x48}},
      {"a cursor key, then ESC", "\x1b[D\x1b", {0, 0x4B, 27}},
  });
}

// Different spellings of a key must agree: ESC [H, ESC OH, ESC [1~ and ESC [7~ are all Home, 0x47.
// Keypad keys after ESC O lie 0x40 above their character: p, 0x70, is the digit 0, 0x30.
TEST(KeyDecoder, CursorAndEditingKeysOfEachTerminal) {
  expect_cases({
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
      {"xterm application arrows", "\x1bOA\x1bOD", {0, 0x48, 0, 0x4B}},
      {"xterm Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 0x47, 0, 0x4F, 0, 0x47, 0, 0x4F}},
      {"tmux and Linux Home and End", "\x1b[1~\x1b[4~", {0, 0x47, 0, 0x4F}},
      {"rxvt Home and End", "\x1b[7~\x1b[8~", {0, 0x47, 0, 0x4F}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
      {"keypad Enter in application mode", "\x1bOM", {13}},
      {"keypad digit in application mode", "\x1bOp\x1bOy", {'0', '9'}},
  });
}

// F1 to F10 run on from 0x3B, with Shift from 0x54, with Ctrl from 0x5E: Ctrl-F10 is 0x5E + 9 =
// 0x67. The numbers before ~ have gaps, 15 for F5 but 17 for F6.
TEST(KeyDecoder, FunctionKeysOfEachTerminal) {
  expect_cases({
      {"xterm and tmux F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {0, 0x3B, 0, 0x3F}},
      {"old xterm F1", "\x1b[11~", {0, 0x3B}},
      {"F5 F6 F10", "\x1b[15~\x1b[17~\x1b[21~", {0, 0x3F, 0, 0x40, 0, 0x44}},
      {"F11 F12", "\x1b[23~\x1b[24~", {0, 0x85, 0, 0x86}},
      {"xterm Shift-F1, Ctrl-F2, Alt-F4",
       "\x1b[1;2P\x1b[1;5Q\x1b[1;3S",
       {0, 0x54, 0, 0x5F, 0, 0x6B}},
      {"xterm Shift-F5, Ctrl-F10, Alt-F12",
       "\x1b[15;2~\x1b[21;5~\x1b[24;3~",
       {0, 0x58, 0, 0x67, 0, 0x8C}},
      {"Linux console Shift-F3 and Shift-F10", "\x1b[25~\x1b[34~", {0, 0x56, 0, 0x5D}},
  });
}

// The modifier number is 1 plus the sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. In ESC [1;6D, 6 - 1
// = 5 is Shift and Ctrl, and Ctrl wins: 0x73.
TEST(KeyDecoder, ModifiedCursorAndEditingKeys) {
  expect_cases({
      {"Ctrl-Left, Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {0, 0x73, 0, 0x74}},
      {"Ctrl-Home, Ctrl-End", "\x1b[1;5H\x1b[1;5F", {0, 0x77, 0, 0x75}},
      {"tmux Ctrl-Home, Ctrl-End", "\x1b[1;5~\x1b[4;5~", {0, 0x77, 0, 0x75}},
      {"Ctrl-PgUp, Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {0, 0x84, 0, 0x76}},
      {"Ctrl-Up, Ctrl-Down", "\x1b[1;5A\x1b[1;5B", {0, 0x8D, 0, 0x91}},
      {"Ctrl-Ins, Ctrl-Del", "\x1b[2;5~\x1b[3;5~", {0, 0x92, 0, 0x93}},
      {"Alt-Home, Alt-Up, Alt-PgUp", "\x1b[1;3H\x1b[1;3A\x1b[5;3~", {0, 0x97, 0, 0x98, 0, 0x99}},
      {"Alt-Left, Alt-Right, Alt-End", "\x1b[1;3D\x1b[1;3C\x1b[1;3F", {0, 0x9B, 0, 0x9D, 0, 0x9F}},
      {"Alt-Down, Alt-PgDn, Alt-Ins, Alt-Del",
       "\x1b[1;3B\x1b[6;3~\x1b[2;3~\x1b[3;3~",
       {0, 0xA0, 0, 0xA1, 0, 0xA2, 0, 0xA3}},
      {"Shift with a cursor key gives the key's own code",
       "\x1b[1;2A\x1b[1;2H\x1b[6;2~",
       {0, 0x48, 0, 0x47, 0, 0x51}},
      {"Meta counts as Alt", "\x1b[1;9D", {0, 0x9B}},
      {"Alt wins over Ctrl and Shift", "\x1b[1;8D", {0, 0x9B}},
      {"Ctrl wins over Shift", "\x1b[1;6D", {0, 0x73}},
      {"SS3 with a modifier", "\x1bO5D", {0, 0x73}},
      {"Shift-Tab", "\x1b[Z", {0, 0x0F}},
  });
}

// Alt codes of letters follow the keyboard's rows, not the alphabet: Q is 0x10, A 0x1E, Z 0x2C.
// ESC with a character that has no Alt code gives nothing, not even 27.
TEST(KeyDecoder, AltWithALetterOrDigit) {
  expect_cases({
      {"Alt-X", "\x1bx", {0, 0x2D}},
      {"Alt-Shift-X is Alt-X", "\x1bX", {0, 0x2D}},
      {"Alt-A, Alt-Q, Alt-Z, Alt-M",
       "\x1b"
       "a\x1bq\x1bz\x1bm",
       {0, 0x1E, 0, 0x10, 0, 0x2C, 0, 0x32}},
      {"Alt-1, Alt-9, Alt-0",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {0, 0x78, 0, 0x80, 0, 0x81}},
      {"Alt-minus, Alt-equals", "\x1b-\x1b=", {0, 0x82, 0, 0x83}},
      {"Alt-O and Alt-P look like SS3 and DCS until the timeout", "\x1bO", {0, 0x18}},
      {"Alt-P", "\x1bP", {0, 0x19}},
      {"Alt-I, then typing goes on", "\x1bix", {0, 0x17, 'x'}},
      {"ESC and a printable character without an Alt code", "\x1b!q", {'q'}},
      {"ESC and a character beyond ASCII", "\x1b\xc3\xa9q", {'q'}},
  });
}

// The q at the end shows where the decoder takes a sequence to stop: a lost q means it read too
// far, a stray character that it stopped early. In ESC [1 q the first q is the final byte itself.
TEST(KeyDecoder, WholeSequencesThatAreNoKeyAreDropped) {
  expect_cases({
      {"an unknown CSI key", "\x1b[99;5~q", {'q'}},
      {"a private CSI reply",
       "\x1b[?62;22c"
       "q",
       {'q'}},
      {"an SGR mouse report",
       "\x1b[<0;10;5M"
       "q",
       {'q'}},
      {"a CSI with an intermediate byte",
       "\x1b[1 q"
       "q",
       {'q'}},
      {"an over-long CSI", "\x1b[" + std::string(40, '1') + "~q", {'q'}},
      {"an unknown SS3 key", "\x1bOzq", {'q'}},
      {"an OSC string ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07q", {'q'}},
      {"an OSC string ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\q", {'q'}},
      {"a DCS string ended by ST", "\x1bP1$r0m\x1b\\q", {'q'}},
      {"an ESC inside a string ends it and starts a key", "\x1b]0;x\x1b[Aq", {0, 0x48, 'q'}},
      {"a control byte cuts a CSI and counts afresh", "\x1b[1;\rq", {13, 'q'}},
  });
}

TEST(KeyDecoder, ATimeoutCutsAPartialSequence) {
  KeyDecoder decoder;
  std::vector<int> codes;
  for (char c : std::string("\x1b[1;5")) decoder.feed(static_cast<uint8_t>(c), &codes);
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(&codes);
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(codes.empty());
  // What comes after the cut is read afresh, not as the rest of the sequence.
  decoder.feed('D', &codes);
  // Had 1;5 survived the timeout, D would complete ESC [1;5D and give Ctrl-Left, 0 and 0x73.
  EXPECT_EQ(codes, std::vector<int>{'D'});

  // A string cut short is dropped too; the key after it counts.
  codes.clear();
  for (char c : std::string("\x1b]0;title")) decoder.feed(static_cast<uint8_t>(c), &codes);
  decoder.timeout(&codes);
  decoder.feed('x', &codes);
  EXPECT_EQ(codes, std::vector<int>{'x'});

  // ESC waits for the timeout: it may begin a sequence.
  codes.clear();
  decoder.feed(0x1B, &codes);
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(&codes);
  EXPECT_EQ(codes, std::vector<int>{27});
}

// Bytes in two parts with a pause between them, the second part's first
// byte fed as one that came after the pause, then a timeout.
std::vector<int> decode_with_pause(const std::string& before, const std::string& after) {
  KeyDecoder decoder;
  std::vector<int> codes;
  for (char c : before) decoder.feed(static_cast<uint8_t>(c), &codes);
  for (size_t i = 0; i < after.size(); ++i) {
    // With an empty second part no byte comes late, and the run is unbroken.
    if (i == 0)
      decoder.feed_after_pause(static_cast<uint8_t>(after[i]), &codes);
    else
      decoder.feed(static_cast<uint8_t>(after[i]), &codes);
  }
  // A trailing ESC is still undecided here; without this call the case of two ESCs would lack its
  // second 27.
  decoder.timeout(&codes);
  return codes;
}

// After ESC, the late byte itself decides: r or 1 becomes a key of its own, while [, O and ] still
// continue a sequence. Once ESC [ has been read, a pause no longer matters. Without a pause ESC r
// is Alt-R, 0x13.
TEST(KeyDecoder, APauseAfterEscapePartsATypedKeyButNotASequence) {
  const struct {
    const char* name;
    std::string before, after;
    std::vector<int> codes;
  } cases[] = {
      {"ESC, a pause, a letter: two keys", "\x1b", "r", {27, 'r'}},
      {"ESC, a pause, a digit: two keys", "\x1b", "1", {27, '1'}},
      {"ESC, a pause, ESC: two keys", "\x1b", "\x1b", {27, 27}},
      {"ESC, a pause, [B: Down", "\x1b", "[B", {0, 0x50}},
      {"ESC, a pause, OB: Down", "\x1b", "OB", {0, 0x50}},
      {"ESC [, a pause, B: Down", "\x1b[", "B", {0, 0x50}},
      {"ESC [1;5, a pause, D: Ctrl-Left", "\x1b[1;5", "D", {0, 0x73}},
      {"ESC, a pause, a string the terminal answers with", "\x1b", "]0;x\x07q", {'q'}},
      {"a pause between two letters changes nothing", "a", "b", {'a', 'b'}},
      {"ESC with a letter at once is Alt with it", "\x1br", "", {0, 0x13}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_with_pause(c.before, c.after), c.codes) << c.name;
}

}  // namespace

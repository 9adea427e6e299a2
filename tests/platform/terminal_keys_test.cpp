// Keys as the terminal reports them, against the PC key codes the program reads.
#define NCURSES_WIDECHAR 1
#include "platform/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> codes_of(bool function_key, unsigned value) {
  PcKeyCodes k = pc_key_codes(function_key, value);
  return std::vector<int>(k.codes, k.codes + k.count);
}

struct KeyCase {
  const char* name;
  bool function_key;
  unsigned value;
  std::vector<int> codes;
};

TEST(TerminalKeys, CharactersAndControlCodes) {
  const KeyCase cases[] = {
      {"a", false, 'a', {'a'}},
      {"I", false, 'I', {'I'}},
      {"digit", false, '7', {'7'}},
      {"Enter", false, '\r', {13}},
      {"Ctrl-J", false, '\n', {10}},
      {"Tab", false, '\t', {9}},
      {"ESC", false, 27, {27}},
      {"Ctrl-C", false, 3, {3}},
      {"Ctrl-H", false, 8, {8}},
      {"DEL as Backspace", false, 127, {8}},
      {"KEY_BACKSPACE", true, KEY_BACKSPACE, {8}},
      {"keypad Enter", true, KEY_ENTER, {13}},
      {"e acute", false, 0xE9, {0x82}},
      {"capital C cedilla", false, 0xC7, {0x80}},
      {"double corner", false, 0x2554, {0xC9}},
      {"pound", false, 0xA3, {0x9C}},
      {"euro: no byte", false, 0x20AC, {}},
      {"CJK: no byte", false, 0x4E2D, {}},
      {"C1 control: no byte", false, 0x85, {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(codes_of(c.function_key, c.value), c.codes) << c.name;
  }
}

TEST(TerminalKeys, CursorAndFunctionKeysGiveZeroThenScanCode) {
  const KeyCase cases[] = {
      {"F1", true, static_cast<unsigned>(KEY_F(1)), {0, 0x3B}},
      {"F2", true, static_cast<unsigned>(KEY_F(2)), {0, 0x3C}},
      {"F10", true, static_cast<unsigned>(KEY_F(10)), {0, 0x44}},
      {"F11", true, static_cast<unsigned>(KEY_F(11)), {0, 0x85}},
      {"F12", true, static_cast<unsigned>(KEY_F(12)), {0, 0x86}},
      {"Shift-F1", true, static_cast<unsigned>(KEY_F(13)), {0, 0x54}},
      {"Shift-F12", true, static_cast<unsigned>(KEY_F(24)), {0, 0x88}},
      {"Home", true, KEY_HOME, {0, 0x47}},
      {"Up", true, KEY_UP, {0, 0x48}},
      {"PgUp", true, KEY_PPAGE, {0, 0x49}},
      {"Left", true, KEY_LEFT, {0, 0x4B}},
      {"Right", true, KEY_RIGHT, {0, 0x4D}},
      {"End", true, KEY_END, {0, 0x4F}},
      {"Down", true, KEY_DOWN, {0, 0x50}},
      {"PgDn", true, KEY_NPAGE, {0, 0x51}},
      {"Ins", true, KEY_IC, {0, 0x52}},
      {"Del", true, KEY_DC, {0, 0x53}},
      {"keypad Home", true, KEY_A1, {0, 0x47}},
      {"keypad PgUp", true, KEY_A3, {0, 0x49}},
      {"keypad End", true, KEY_C1, {0, 0x4F}},
      {"keypad PgDn", true, KEY_C3, {0, 0x51}},
      {"Shift-Tab", true, KEY_BTAB, {0, 0x0F}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(codes_of(c.function_key, c.value), c.codes) << c.name;
  }
}

TEST(TerminalKeys, KeysWithoutAPcTwinAreIgnored) {
  for (int key : {KEY_MOUSE, KEY_F(25), KEY_F(63), KEY_B2, KEY_SHELP, KEY_MAX + 5}) {
    EXPECT_EQ(pc_key_codes(true, static_cast<unsigned>(key)).count, 0) << key;
  }
}

}  // namespace

// Key decoding from what curses delivers to PC key codes. Characters keep
// their code, with the two spellings of Backspace made one; characters
// beyond ASCII become their code page 437 byte; the keys of the PC's cursor
// and function blocks become 0 plus their scan code.
#define NCURSES_WIDECHAR 1
#include "platform/terminal_keys.h"

#include <curses.h>

#include "platform/cp437.h"

namespace {

PcKeyCodes one(int code) {
  PcKeyCodes k;
  k.count = 1;
  k.codes[0] = code;
  return k;
}

PcKeyCodes extended(int scan) {
  PcKeyCodes k;
  k.count = 2;
  k.codes[0] = 0;
  k.codes[1] = scan;
  return k;
}

// Scan codes of the PC keyboard for the curses keys that have a PC twin. The
// keypad's corner keys (A1 ... C3) are its Home, PgUp, End and PgDn.
constexpr struct {
  int curses_key;
  int scan;
} SCAN_CODES[] = {
    {KEY_HOME, 0x47},  {KEY_A1, 0x47},    {KEY_UP, 0x48},  {KEY_PPAGE, 0x49}, {KEY_A3, 0x49},
    {KEY_LEFT, 0x4B},  {KEY_RIGHT, 0x4D}, {KEY_END, 0x4F}, {KEY_C1, 0x4F},    {KEY_DOWN, 0x50},
    {KEY_NPAGE, 0x51}, {KEY_C3, 0x51},    {KEY_IC, 0x52},  {KEY_DC, 0x53},    {KEY_BTAB, 0x0F},
};

// F1 to F10 are 3Bh to 44h, F11 and F12 85h and 86h. Terminals report the
// shifted function keys as F13 to F24, which on the PC are 54h to 5Dh, 87h, 88h.
int function_key_scan(int n) {
  if (n >= 1 && n <= 10) return 0x3A + n;
  if (n == 11 || n == 12) return 0x85 + (n - 11);
  if (n >= 13 && n <= 22) return 0x54 + (n - 13);
  if (n == 23 || n == 24) return 0x87 + (n - 23);
  return -1;
}

}  // namespace

PcKeyCodes pc_key_codes(bool function_key, unsigned value) {
  if (!function_key) {
    if (value == 127) return one(8);  // the Backspace of most terminals
    if (value < 0x80) return one(static_cast<int>(value));
    int byte = cp437_from_unicode(static_cast<char32_t>(value));
    return byte < 0 ? PcKeyCodes{} : one(byte);
  }
  int key = static_cast<int>(value);
  if (key == KEY_BACKSPACE) return one(8);
  if (key == KEY_ENTER) return one(13);
  if (key >= KEY_F(1) && key <= KEY_F(24)) return extended(function_key_scan(key - KEY_F0));
  for (const auto& entry : SCAN_CODES) {
    if (entry.curses_key == key) return extended(entry.scan);
  }
  return PcKeyCodes{};
}

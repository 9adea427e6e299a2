// What the PC keyboard would give for one key the terminal reports: its
// character code, or 0 and then the scan code for the function and cursor
// keys, or nothing for keys a PC program could not have seen. Pure, so the
// table can be checked without a terminal.
#pragma once

struct PcKeyCodes {
  int count = 0;  // 0: ignore the key; 1: codes[0]; 2: codes[0] (0) then codes[1]
  int codes[2] = {0, 0};
};

// `function_key` says whether `value` is a curses key code (KEY_F(1),
// KEY_PPAGE, ...) or a character (ASCII control codes included).
PcKeyCodes pc_key_codes(bool function_key, unsigned value);

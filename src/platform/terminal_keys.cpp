// The key decoder: a small state machine over the escape sequences of
// ECMA-48 (CSI, SS3 and the string controls) with the key tables of the
// common terminals behind it.
#include "platform/terminal_keys.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace {

// The byte a terminal sends for the ESC key, and which starts its escape
// sequences, is the key's own code.
constexpr uint8_t ESC = ESCAPE_KEY_CODE;
// A longer parameter string is no key; it is still read to its end.
constexpr size_t LONGEST_PARAMS = 16;

void extended(std::vector<int>* codes, int scan) {
  codes->push_back(0);
  codes->push_back(scan);
}

// The PC codes of a cursor, editing or function key alone and with each
// modifier. The BIOS looks at Alt first, then Ctrl, then Shift, so that is
// the order in which a combination of them is taken.
struct PcKey {
  int plain, shift, ctrl, alt;
};

enum Key {
  HOME,
  UP,
  PGUP,
  LEFT,
  RIGHT,
  END,
  DOWN,
  PGDN,
  INS,
  DEL,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  NO_KEY,
};

constexpr PcKey PC_KEYS[] = {
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},  // F1 to F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
};

// Terminal modifier numbers are 1 plus a bit set: Shift 1, Alt 2, Ctrl 4,
// Meta 8 (taken as Alt, which is what a PC keyboard has).
void key_with_modifier(std::vector<int>* codes, Key key, int modifier, bool shifted = false) {
  if (key == NO_KEY) return;
  const PcKey& pc = PC_KEYS[key];
  int bits = modifier > 1 ? modifier - 1 : 0;
  if (shifted) bits |= 1;
  if (bits & (2 | 8)) {
    extended(codes, pc.alt);
  } else if (bits & 4) {
    extended(codes, pc.ctrl);
  } else if (bits & 1) {
    extended(codes, pc.shift);
  } else {
    extended(codes, pc.plain);
  }
}

// The scan codes of the letter keys, A to Z, and of the digit row, 1 to 9
// and 0, which is what Alt with them gives.
constexpr int LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt and a character: letters in either case, digits, minus and equals
// have Alt codes; anything else gives nothing on a PC.
void alt_character(std::vector<int>* codes, char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return extended(codes, LETTER_SCANS[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return extended(codes, LETTER_SCANS[ch - 'A']);
  if (ch >= '1' && ch <= '9') return extended(codes, 0x78 + static_cast<int>(ch - '1'));
  if (ch == '0') return extended(codes, 0x81);
  if (ch == '-') return extended(codes, 0x82);
  if (ch == '=') return extended(codes, 0x83);
}

// The numbers of a parameter string such as "1;5"; false when it holds
// anything else (a private marker, sub-parameters).
bool parse_params(const std::string& params, int numbers[2]) {
  numbers[0] = numbers[1] = 0;
  int at = 0;
  for (char c : params) {
    if (c == ';') {
      if (++at > 1) return false;
    } else if (c >= '0' && c <= '9') {
      numbers[at] = numbers[at] * 10 + (c - '0');
      if (numbers[at] > 1000) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The keys of "CSI n ~": the editing block (1 and 7 Home and 4 and 8 End as
// the Linux console and rxvt send them) and the function keys. The Linux
// console and rxvt send Shift-F1 and Shift-F2 as F11 and F12, and Shift-F3
// to Shift-F10 as 25 to 34.
constexpr struct {
  int number;
  Key key;
  bool shifted;
} TILDE_KEYS[] = {
    {1, HOME, false}, {2, INS, false},  {3, DEL, false},  {4, END, false},  {5, PGUP, false},
    {6, PGDN, false}, {7, HOME, false}, {8, END, false},  {11, F1, false},  {12, F2, false},
    {13, F3, false},  {14, F4, false},  {15, F5, false},  {17, F6, false},  {18, F7, false},
    {19, F8, false},  {20, F9, false},  {21, F10, false}, {23, F11, false}, {24, F12, false},
    {25, F3, true},   {26, F4, true},   {28, F5, true},   {29, F6, true},   {31, F7, true},
    {32, F8, true},   {33, F9, true},   {34, F10, true},
};

Key tilde_key(int n, bool* shifted) {
  for (const auto& entry : TILDE_KEYS) {
    if (entry.number == n) {
      *shifted = entry.shifted;
      return entry.key;
    }
  }
  *shifted = false;
  return NO_KEY;
}

// The final letters that name a key after CSI or SS3.
Key letter_key(uint8_t final) {
  switch (final) {
    case 'A':
      return UP;
    case 'B':
      return DOWN;
    case 'C':
      return RIGHT;
    case 'D':
      return LEFT;
    case 'H':
      return HOME;
    case 'F':
      return END;
    case 'P':
      return F1;
    case 'Q':
      return F2;
    case 'R':
      return F3;
    case 'S':
      return F4;
    default:
      return NO_KEY;
  }
}

void csi_key(std::vector<int>* codes, const std::string& params, uint8_t final) {
  int n[2];
  if (params.size() > LONGEST_PARAMS || !parse_params(params, n)) return;
  if (final == 'Z') return extended(codes, 0x0F);  // Shift-Tab
  if (final == '~') {
    bool shifted = false;
    Key key = tilde_key(n[0], &shifted);
    return key_with_modifier(codes, key, n[1], shifted);
  }
  // "CSI A", or "CSI 1 ; m A" with a modifier.
  key_with_modifier(codes, letter_key(final), n[1]);
}

void ss3_key(std::vector<int>* codes, const std::string& params, uint8_t final) {
  int n[2];
  if (params.size() > LONGEST_PARAMS || !parse_params(params, n)) return;
  if (final == 'M') return codes->push_back(13);  // keypad Enter
  // The numeric keypad in application mode: * + , - . / and 0 to 9.
  if (final >= 'j' && final <= 'y') return codes->push_back(final - 0x40);
  // Some terminals give the modifier of a cursor or function key alone,
  // "SS3 5 A"; most give none.
  key_with_modifier(codes, letter_key(final), n[1] != 0 ? n[1] : n[0]);
}

}  // namespace

void KeyDecoder::character(char32_t ch, std::vector<int>* codes) {
  bool alt = alt_character_;
  alt_character_ = false;
  if (alt) return alt_character(codes, ch);
  if (ch == 0) return extended(codes, 3);     // Ctrl-@, a NUL byte
  if (ch == 127) return codes->push_back(8);  // the Backspace of most terminals
  if (ch < 0x80) return codes->push_back(static_cast<int>(ch));
  int byte = cp437_from_unicode(ch);
  if (byte >= 0) codes->push_back(byte);
}

void KeyDecoder::ground(uint8_t byte, std::vector<int>* codes) {
  state_ = State::GROUND;
  if (byte == ESC) {
    state_ = State::ESCAPE;
    return;
  }
  if (byte < 0x80) return character(byte, codes);
  if ((byte & 0xE0) == 0xC0) {
    utf8_value_ = byte & 0x1F;
    utf8_missing_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_value_ = byte & 0x0F;
    utf8_missing_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_value_ = byte & 0x07;
    utf8_missing_ = 3;
  } else {
    alt_character_ = false;  // a stray continuation byte is no character
    return;
  }
  state_ = State::UTF8;
}

KeyDecoder::KeyDecoder() : clock_([] { return std::chrono::steady_clock::time_point(); }) {}

KeyDecoder::KeyDecoder(KeyClock clock) : clock_(std::move(clock)) {}

void KeyDecoder::feed(uint8_t byte, std::vector<int>* codes) {
  std::chrono::steady_clock::time_point now = clock_();
  bool after_pause = now - last_byte_ > ALT_DELAY;
  last_byte_ = now;
  // '[' and 'O' begin the keys' sequences and ']' the strings a terminal
  // answers with; none is a key a person types just after ESC.
  if (after_pause && state_ == State::ESCAPE && byte != '[' && byte != 'O' && byte != ']')
    timeout(codes);
  decode(byte, codes);
}

std::chrono::steady_clock::duration KeyDecoder::time_left() const {
  if (!pending()) return std::chrono::steady_clock::duration::zero();
  std::chrono::steady_clock::duration left = last_byte_ + ESC_DELAY - clock_();
  return std::max(left, std::chrono::steady_clock::duration::zero());
}

bool KeyDecoder::expire(std::vector<int>* codes) {
  if (!pending() || time_left() > std::chrono::steady_clock::duration::zero()) return false;
  timeout(codes);
  return true;
}

void KeyDecoder::decode(uint8_t byte, std::vector<int>* codes) {
  switch (state_) {
    case State::GROUND:
      return ground(byte, codes);

    case State::ESCAPE:
      if (byte == ESC) {
        // ESC ESC: the first was a key of its own; the second starts afresh.
        codes->push_back(ESCAPE_KEY_CODE);
        return;
      }
      introducer_ = byte;
      params_.clear();
      string_length_ = 0;
      if (byte == '[') {
        state_ = State::CSI;
      } else if (byte == 'O') {
        state_ = State::SS3;
      } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
        state_ = State::STRING;
      } else {
        // Alt with a key: the character that follows, whatever its length.
        alt_character_ = true;
        ground(byte, codes);
      }
      return;

    case State::CSI:
      if (params_.empty() && introducer_ == '[' && byte == '[') {
        state_ = State::LINUX_FKEY;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        // Parameters, and intermediate bytes (20h to 2Fh), which belong to
        // no key: such a sequence is read whole and dropped at its final byte.
        if (params_.size() <= LONGEST_PARAMS) params_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::GROUND;
        csi_key(codes, params_, byte);
      } else {
        // A control or a byte beyond ASCII cuts the sequence; it counts afresh.
        ground(byte, codes);
      }
      return;

    case State::LINUX_FKEY:
      state_ = State::GROUND;
      if (byte >= 'A' && byte <= 'E')
        return key_with_modifier(codes, static_cast<Key>(F1 + (byte - 'A')), 0);
      if (byte < 0x20 || byte > 0x7E) ground(byte, codes);
      return;

    case State::SS3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (params_.size() <= LONGEST_PARAMS) params_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::GROUND;
        ss3_key(codes, params_, byte);
      } else {
        ground(byte, codes);
      }
      return;

    case State::STRING:
      if (byte == 0x07) {
        state_ = State::GROUND;  // BEL ends an OSC string as xterm does it
      } else if (byte == ESC) {
        state_ = State::STRING_ESC;
      } else {
        ++string_length_;
      }
      return;

    case State::STRING_ESC:
      // ESC \ is the string terminator; an ESC with anything else ends the
      // string too, and begins a sequence of its own.
      if (byte == '\\') {
        state_ = State::GROUND;
      } else {
        state_ = State::ESCAPE;
        decode(byte, codes);
      }
      return;

    case State::UTF8:
      if ((byte & 0xC0) != 0x80) {
        alt_character_ = false;
        return ground(byte, codes);  // a cut character is dropped
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_missing_ == 0) {
        state_ = State::GROUND;
        character(utf8_value_, codes);
      }
      return;
  }
}

void KeyDecoder::timeout(std::vector<int>* codes) {
  State was = state_;
  state_ = State::GROUND;
  switch (was) {
    case State::ESCAPE:
      codes->push_back(ESCAPE_KEY_CODE);
      break;
    case State::CSI:
    case State::SS3:
    case State::STRING:
      // ESC and an introducer alone: that was Alt with the introducer's key
      // (Alt-O, Alt-P, Alt-X); anything longer was a sequence cut short.
      if (params_.empty() && string_length_ == 0) alt_character(codes, introducer_);
      break;
    default:
      break;
  }
  alt_character_ = false;
}

std::vector<int> decode_key_bytes(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<int> codes;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), &codes);
  decoder.timeout(&codes);
  return codes;
}

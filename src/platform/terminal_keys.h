// The bytes a terminal sends for keys, turned into the codes a PC keyboard
// gives: a character's code, or 0 and then the scan code for the function,
// cursor and editing keys, their Shift, Ctrl and Alt combinations and Alt
// with a letter or digit. Nothing at all for keys a PC program could not
// have seen.
//
// The decoder knows the sequences of xterm, tmux, screen and the Linux
// console itself instead of asking the terminal description, so that a key
// with modifiers, two ESC presses close together and strings the terminal
// sends unasked all come out the same on every terminal. The bytes are UTF-8
// (the backend hands over the characters curses read in the locale's
// encoding as UTF-8).
//
// The decoder keeps the time itself, on a clock it is handed: the terminal
// backend gives it the steady clock, and the tests a clock of their own that
// they move forward, so that the rules of time are checked as tables too.
// Two rules: bytes held for the rest of a sequence wait at most ESC_DELAY
// after the last of them, and a byte later than ALT_DELAY after a lone ESC
// was typed as a key of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The time now, on a clock that never goes back.
using KeyClock = std::function<std::chrono::steady_clock::time_point()>;

class KeyDecoder {
 public:
  // How long the rest of a key's escape sequence may take to come. A slow or
  // remote link can part a cursor key's bytes by tens of milliseconds; 100 ms
  // is what vim waits (ttimeoutlen) and is still too short for ESC alone to
  // feel slow. Two ESCs are two keys at any speed: the second ends the first.
  static constexpr std::chrono::milliseconds ESC_DELAY{100};
  // The bytes of one key come together; a character later than this after
  // ESC was typed by a person as a key of its own, not as Alt with it.
  static constexpr std::chrono::milliseconds ALT_DELAY{25};

  // On a clock that stands still: no byte ever comes after a pause, and only
  // timeout() ends what is held (for whole byte strings, as the fuzz target
  // and decode_key_bytes give them).
  KeyDecoder();
  explicit KeyDecoder(KeyClock clock);

  // One byte from the terminal, come now; the codes of the key it
  // completes, if any, are appended to `codes`. After a lone ESC held longer
  // than ALT_DELAY the ESC is a key of its own (then the letter a person
  // typed) unless the byte begins a terminal sequence, whose rest a slow
  // link may bring late.
  void feed(uint8_t byte, std::vector<int>* codes);
  // Whether bytes are held for the rest of a sequence.
  bool pending() const { return state_ != State::GROUND; }
  // While bytes are held, how much longer the next byte may take before
  // expire() ends them: ESC_DELAY after the last byte, zero once that has
  // passed. Zero too when nothing is held.
  std::chrono::steady_clock::duration time_left() const;
  // Ends what is held, as timeout() does, once ESC_DELAY has passed since
  // the last byte; true if it did. Nothing happens before then, nor when
  // nothing is held.
  bool expire(std::vector<int>* codes);
  // No further byte will come for what is held, whatever the clock says. An
  // ESC held alone is the ESC key, an ESC and a letter the Alt key with it,
  // and a sequence cut short is dropped.
  void timeout(std::vector<int>* codes);

 private:
  enum class State {
    GROUND,
    ESCAPE,      // after ESC
    CSI,         // after ESC [
    LINUX_FKEY,  // after ESC [ [, the Linux console's F1 to F5
    SS3,         // after ESC O
    STRING,      // an OSC, DCS, APC, PM or SOS string, up to BEL or ST
    STRING_ESC,  // an ESC inside such a string
    UTF8,        // inside a UTF-8 character
  };

  void decode(uint8_t byte, std::vector<int>* codes);
  void ground(uint8_t byte, std::vector<int>* codes);
  void character(char32_t ch, std::vector<int>* codes);

  KeyClock clock_;
  std::chrono::steady_clock::time_point last_byte_{};  // when the last byte came
  State state_ = State::GROUND;
  std::string params_;          // of a CSI or SS3 sequence
  uint8_t introducer_ = 0;      // the byte after ESC that began the sequence
  size_t string_length_ = 0;    // bytes of the string so far
  bool alt_character_ = false;  // the character being decoded came after ESC
  char32_t utf8_value_ = 0;
  int utf8_missing_ = 0;  // continuation bytes still to come
};

// The codes the decoder gives for a whole byte string, with a timeout at
// its end (for tests, measurements and pasted text).
std::vector<int> decode_key_bytes(const std::string& bytes);

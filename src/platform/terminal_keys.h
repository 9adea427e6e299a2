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
// encoding as UTF-8). Pure, so it is checked as a table of byte sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KeyDecoder {
 public:
  // One byte from the terminal; the codes of the key it completes, if any,
  // are appended to `codes`.
  void feed(uint8_t byte, std::vector<int>* codes);
  // No further byte came within the escape delay. An ESC held alone is the
  // ESC key, an ESC and a letter the Alt key with it, and a sequence cut
  // short is dropped.
  void timeout(std::vector<int>* codes);
  // Whether bytes are held for the rest of a sequence; the caller then waits
  // at most the escape delay before calling timeout().
  bool pending() const { return state_ != State::GROUND; }
  // A byte that came after a pause longer than the bytes of one key take
  // but shorter than the escape delay: after a lone ESC it is a key of its
  // own (ESC, then the letter a person typed) unless it begins a terminal
  // sequence, whose rest a slow link may bring late; anywhere else it is
  // fed as usual.
  void feed_after_pause(uint8_t byte, std::vector<int>* codes);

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

  void ground(uint8_t byte, std::vector<int>* codes);
  void character(char32_t ch, std::vector<int>* codes);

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

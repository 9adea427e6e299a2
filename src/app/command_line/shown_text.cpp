// The echo of outside texts in messages.
#include "app/command_line/shown_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace {

// Whether the character `ch` is one a terminal acts on rather than shows.
bool control_character(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

}  // namespace

std::string shown_text(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    size_t length = utf8_decode(text.data() + at, text.size() - at, ch);
    if (length != 0 && !control_character(ch)) {
      shown.append(text, at, length);
    } else {
      if (length == 0) length = 1;
      for (size_t i = 0; i < length; ++i) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at + i]));
        shown += escape;
      }
    }
    at += length;
  }
  return shown;
}

// Built piece by piece: GCC 12 warns falsely on strings added together in
// optimised builds.
std::string quoted_text(const std::string& text) {
  std::string shown = "'";
  shown += shown_text(text);
  shown += '\'';
  return shown;
}

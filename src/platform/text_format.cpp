/*
 * Formats printf-style arguments into a string; the variadic function hands its va_list to the
 * other.
 */
#include "platform/text_format.h"

#include <cstdio>

std::string format_text_list(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf leaves args unusable, so the second pass reads this copy.
  va_copy(again, args);
  // Most texts fit the buffer; only a longer one is formatted twice.
  char buffer[128];
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  std::string text;
  // The NUL needs a byte, so 128 characters already take the second pass.
  if (length >= 0 && static_cast<size_t>(length) < sizeof buffer) {
    text.assign(buffer, static_cast<size_t>(length));
  } else if (length >= 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text_list(format, args);
  va_end(args);
  return text;
}

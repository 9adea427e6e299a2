// The fixed-point figure is found from the double's exact binary value,
// m * 2^e with m below 2^53: its hundredths are m * 100 * 2^e, an integer
// and a binary fraction that can both be held in 64 bits while the value is
// below 10^15. The fraction decides the rounding exactly, as printf's
// conversion does from the same exact value.
#include "valuation/values/line_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Up to here the hundredths and m * 100 fit in 64 bits.
constexpr double EXACT_LIMIT = 1e15;

void pad_to(std::string& line, size_t start, int width) {
  size_t written = line.size() - start;
  if (written < static_cast<size_t>(width)) line.append(static_cast<size_t>(width) - written, ' ');
}

// The nearest whole number of hundredths to |value|, an exact half going
// to the even one. REQUIRES: |value| finite and below EXACT_LIMIT.
uint64_t rounded_hundredths(double value) {
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // value = fraction * 2^exponent
  if (fraction == 0) return 0;
  // |value| = mantissa * 2^shift exactly, mantissa below 2^53.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int shift = exponent - 53;
  uint64_t scaled = mantissa * 100;        // below 2^60
  if (shift >= 0) return scaled << shift;  // below 100 * 10^15 here
  int drop = -shift;
  if (drop >= 64) return 0;  // below 2^60 / 2^64: nearer 0 than a half
  uint64_t whole = scaled >> drop;
  uint64_t rest = scaled & ((uint64_t{1} << drop) - 1);
  uint64_t half = uint64_t{1} << (drop - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return whole;
}

// Whether the value is one whose hundredths are worked out here.
bool exact_here(double value) { return std::isfinite(value) && std::fabs(value) < EXACT_LIMIT; }

}  // namespace

bool fixed2_hundredths(double value, int64_t& hundredths) {
  if (!exact_here(value)) return false;
  uint64_t magnitude = rounded_hundredths(value);
  hundredths =
      std::signbit(value) ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

void append_left(std::string& line, const char* text, int width) {
  size_t start = line.size();
  line.append(text);
  pad_to(line, start, width);
}

void append_left_visible(std::string& line, const char* text, int width) {
  size_t start = line.size();
  for (const char* c = text; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F) {
      line.push_back('^');
      line.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      line.push_back(*c);
    }
  }
  pad_to(line, start, width);
}

void append_fixed2_left(std::string& line, double value, int width) {
  size_t start = line.size();
  if (!exact_here(value)) {
    char text[512];
    int length = std::snprintf(text, sizeof text, "%-*.2f", width, value);
    line.append(text, static_cast<size_t>(length));
    return;
  }
  uint64_t hundredths = rounded_hundredths(value);
  // printf shows the sign of every negative value, -0.0 and those that
  // round to zero included.
  if (std::signbit(value)) line.push_back('-');
  char digits[24];
  int n = 0;
  uint64_t whole = hundredths / 100;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) line.push_back(digits[--n]);
  line.push_back('.');
  line.push_back(static_cast<char>('0' + hundredths / 10 % 10));
  line.push_back(static_cast<char>('0' + hundredths % 10));
  pad_to(line, start, width);
}

// The report's own formatting against the C library's printf, which is what
// the report lines were made with and what they must still match byte for
// byte: exact halves, values just either side of them, negative values and
// negative zero, widths narrower and wider than the figure, and values the
// fast path hands back to printf.
#include "valuation/values/line_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string by_printf(double value, int width) {
  char text[512];
  std::snprintf(text, sizeof text, "%-*.2f", width, value);
  return text;
}

std::string by_line_text(double value, int width) {
  std::string line = "|";
  append_fixed2_left(line, value, width);
  return line.substr(1);
}

// The text, and the hundredths the totals add up, against printf's text.
void expect_as_printf(double value, int width) {
  std::string text = by_printf(value, width);
  ASSERT_EQ(by_line_text(value, width), text)
      << "value " << std::hexfloat << value << " width " << width;
  int64_t hundredths = 0;
  if (!fixed2_hundredths(value, hundredths)) return;
  size_t point = text.find('.');
  ASSERT_NE(point, std::string::npos) << text;
  std::string digits = text.substr(0, point) + text.substr(point + 1, 2);
  ASSERT_EQ(hundredths, std::stoll(digits)) << "value " << std::hexfloat << value;
}

TEST(LineText, FiguresAreThoseOfPrintf) {
  int64_t hundredths = 0;
  EXPECT_FALSE(fixed2_hundredths(1e15, hundredths)) << "left to printf";
  EXPECT_FALSE(fixed2_hundredths(std::nan(""), hundredths)) << "left to printf";
  const double cases[] = {0.0,
                          -0.0,
                          0.005,  // just below a half as a double
                          0.015,  // just above
                          0.125,  // an exact half: to even, 0.12
                          0.375,  // an exact half: to even, 0.38
                          2.5e-3,
                          -0.001,  // rounds to zero, keeps its sign
                          -0.125,
                          1.0,
                          99.995,
                          422.76,
                          4096.125,
                          1234567.895,
                          1e15 - 1,
                          1e15,  // from here on, printf itself
                          -1e15,
                          1e300,
                          DBL_MIN,
                          DBL_TRUE_MIN,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (double value : cases)
    for (int width : {0, 4, 6, 9, 11, 30}) expect_as_printf(value, width);
}

// The values a report prints are floats widened to doubles: every float
// near each cent from -$200 to $3,000, and random doubles of every
// magnitude the fast path takes.
TEST(LineText, EveryKindOfValueMatchesPrintf) {
  for (int cents = -20000; cents <= 300000; ++cents) {
    float near = static_cast<float>(cents) / 100.0f;
    expect_as_printf(near, 9);
    expect_as_printf(std::nextafter(near, 1e9f), 9);
    expect_as_printf(std::nextafter(near, -1e9f), 9);
    // The half-cents between, exactly where they can be held.
    expect_as_printf((cents + 0.5) / 100.0, 9);
  }
  std::mt19937_64 rng(20270102);
  for (int i = 0; i < 300000; ++i) {
    double value =
        std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 110);
    if (rng() % 2) value = -value;
    expect_as_printf(value, static_cast<int>(rng() % 14));
  }
}

TEST(LineText, TextsArePaddedAndNeverCut) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  } cases[] = {{"", 3, "   "}, {"AB", 5, "AB   "}, {"ABCDEFGH", 5, "ABCDEFGH"}, {"X", 0, "X"}};
  for (const Case& c : cases) {
    std::string line = "<";
    append_left(line, c.text, c.width);
    EXPECT_EQ(line, std::string("<") + c.expected);
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The report text helpers must give the bytes that printf gives for the
// conversions they replace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "report/line_text.h"

namespace tolb {
namespace {

// Formats the same value once with snprintf and once with the report helper, then compares the two
// strings byte for byte. For doubles, two small wrappers turn both routes into strings; the
// integer and alignment tests do so in place. The helpers return a pointer behind their last byte,
// and that pointer gives the length. Doubles are tried first as chosen edge values, then as a
// sweep over ties, running sums and random bit patterns.
std::string by_printf(const char* format, double value) {
  char text[512];
  // The largest finite double has 309 digits before the point, so sign, point and two decimals
  // bring it to 313 characters, within the 512. The bound matters because snprintf returns the
  // full length even when it cuts the text.
  int size = std::snprintf(text, sizeof text, format, value);
  return {text, static_cast<std::size_t>(size)};
}

std::string by_put_fixed2(double value, std::size_t width) {
  char text[512];
  return {text, static_cast<std::size_t>(put_fixed2(text, value, width) - text)};
}

// 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0.12 and
// 0.38. 2.675 is stored slightly below its decimal value and gives 2.67. -0.0 and -0.004 must both
// keep their sign, as -0.00.
TEST(report_text, fixed2_matches_printf_on_chosen_values) {
  const double values[] = {
      0.0,
      -0.0,
      0.005,
      0.015,
      0.025,
      0.125,
      0.375,
      2.675,
      1.005,
      1234.5,
      1234.565,
      999999.995,
      1000000.0,
      84.5,
      12.5,
      0.01,
      0.994999,
      0.995,
      5e-324,
      1e-10,
      static_cast<double>(1045.2f),
      static_cast<double>(0.1f),
      static_cast<double>(3.4e38f),
      static_cast<double>(std::numeric_limits<float>::max()),
      1e300,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      -12.345,
      -0.004,
  };
  for (double value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(by_put_fixed2(value, 9), by_printf("%9.2f", value));
    // Width 0 asks for no padding, while 9 also meets texts too long for it: 1000000.00 takes ten
    // characters and must not be cut.
    EXPECT_EQ(by_put_fixed2(value, 0), by_printf("%.2f", value));
  }
}

// Ties: every amount of whole and half and quarter cents is exact in binary
// when small enough, and there the rounding rule shows.
TEST(report_text, fixed2_matches_printf_on_ties_and_sums) {
  for (int eighths = 0; eighths < 200000; ++eighths) {
    // Steps of an eighth of a cent, up to just under 250. A half cent such as 4 / 800 = 0.005 is
    // mostly inexact in binary, but 100 / 800 = 0.125 is a real tie.
    double value = eighths / 800.0;
    ASSERT_EQ(by_put_fixed2(value, 9), by_printf("%9.2f", value)) << value;
    // Multiples of 1/8 are exact, so every second value is a tie: 0.125, then 0.25, then 0.375.
    double binary_tie = eighths / 8.0 + 0.125;
    ASSERT_EQ(by_put_fixed2(binary_tie, 9), by_printf("%9.2f", binary_tie)) << binary_tie;
  }
  // Sums kept in single precision, as the ledger keeps them.
  std::mt19937 random(7);
  // The sum grows past 2^24, where a float no longer holds fractions, so the values run from
  // exact-looking cents to coarse whole numbers.
  float sum = 0.0f;
  for (int i = 0; i < 200000; ++i) {
    sum += static_cast<float>(random() % 250000) / 100.0f;
    double value = static_cast<double>(sum);
    ASSERT_EQ(by_put_fixed2(value, 9), by_printf("%9.2f", value)) << value;
    // Any 32 bits make a float, which brings in both signs, subnormals, infinities and magnitudes
    // up to 39 digits. NaN patterns are skipped here; the list of chosen values holds one.
    float single = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isnan(single)) {
      ASSERT_EQ(by_put_fixed2(single, 9), by_printf("%9.2f", single)) << single;
    }
  }
}

TEST(report_text, int_matches_printf) {
  const std::int64_t values[] = {0,
                                 1,
                                 -1,
                                 7,
                                 42,
                                 999,
                                 1000,
                                 9999,
                                 10000,
                                 -999,
                                 -1000,
                                 32767,
                                 -32768,
                                 1234567890123LL,
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t value : values) {
    // Width 4 is filled exactly by -999 and overrun by -1000, which in turn fills width 5. The
    // smallest 64-bit value is the hard one, as its negation does not fit the type.
    for (std::size_t width : {0, 4, 5}) {
      SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(width));
      char want[64];
      int size = std::snprintf(want, sizeof want, "%*lld", static_cast<int>(width),
                               static_cast<long long>(value));
      char got[64];
      char* end = put_int(got, value, width);
      EXPECT_EQ(std::string(got, end), std::string(want, static_cast<std::size_t>(size)));
    }
  }
}

TEST(report_text, aligned_text_matches_printf) {
  // The width is a minimum: the ten characters of 12/31/1999 in 8, and 30 letters in 27, must come
  // out whole. An empty text gives eight spaces.
  struct align_case {
    std::string text;
    std::size_t width;
  };
  const align_case cases[] = {{"", 8},
                              {" 1/ 5/93", 8},
                              {"1/5/93", 8},
                              {"12/31/1999", 8},
                              {"X", 2},
                              {"ACME POWER CO", 27},
                              {std::string(30, 'z'), 27}};
  for (const align_case& c : cases) {
    SCOPED_TRACE(c.text);
    char want[128];
    char got[128];
    int size = std::snprintf(want, sizeof want, "%*s", static_cast<int>(c.width), c.text.c_str());
    EXPECT_EQ(std::string(got, put_right(got, c.text, c.width)),
              std::string(want, static_cast<std::size_t>(size)));
    // The minus flag pads on the right, so the trailing spaces count in the comparison.
    size = std::snprintf(want, sizeof want, "%-*s", static_cast<int>(c.width), c.text.c_str());
    EXPECT_EQ(std::string(got, put_left(got, c.text, c.width)),
              std::string(want, static_cast<std::size_t>(size)));
  }
}

}  // namespace
}  // namespace tolb

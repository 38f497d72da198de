// SPDX-License-Identifier: MIT
#include "tolb/amount_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tolb {
namespace {

// Pins down which texts parse_amount reads as a number and to which float. A table covers accepted
// forms, trailing text and refusals; separate tests cover values too small for a normal float and
// a long sweep of cent amounts against strtof.
struct amount_case {
  std::string text;
  std::optional<float> want;
};

TEST(parse_amount, c_decimal_numbers) {
  // 16777217 lies halfway between two floats and goes to the even one, 16777216.
  const amount_case cases[] = {
      {"1234.56", 1234.56f},
      {"42.25", 42.25f},
      {"  12.5", 12.5f},
      {"\t+3", 3.0f},
      {"-7.5", -7.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1e3", 1000.0f},
      {"1.5E-2x", 0.015f},
      {"2e", 2.0f},  // an exponent without digits is not taken
      {"12.34.56", 12.34f},
      {"0x12", 0.0f},
      {"0", 0.0f},
      {"*****", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e39", std::nullopt},  // overflows single precision
      {"123456789012345678901234567890", 123456789012345678901234567890.0f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
  };
  for (const amount_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_amount(c.text), c.want);
  }
}

TEST(parse_amount, underflow_keeps_its_rounded_value) {
  EXPECT_EQ(parse_amount("1e-50"), 0.0f);
  std::optional<float> tiny = parse_amount("1e-40");
  // 1e-40 is below the smallest normal float but still has a subnormal value, so it may not
  // collapse to zero. Overflow, by contrast, gives no value.
  ASSERT_TRUE(tiny);
  EXPECT_GT(*tiny, 0.0f);
  EXPECT_LT(*tiny, std::numeric_limits<float>::min());
  std::optional<float> negative_zero = parse_amount("-1e-50");
  ASSERT_TRUE(negative_zero);
  // Negative zero compares equal to zero, so the sign bit itself has to be tested.
  EXPECT_TRUE(std::signbit(*negative_zero));
}

TEST(parse_amount, rounded_once_like_strtof) {
  // The exact path must agree with a correctly rounded conversion.
  for (int cents = 0; cents < 2000000; cents += 7) {
    // Adding 100 and dropping the first digit keeps a leading zero: 1407 cents give "14", then
    // "107" cut to "07", so "14.07".
    std::string text =
        std::to_string(cents / 100) + "." + std::to_string(100 + cents % 100).substr(1);
    ASSERT_EQ(parse_amount(text), std::strtof(text.c_str(), nullptr)) << text;
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
// Amounts of the common form "digits.dd" take a short cut; the value must be
// the one the general reading gives: the decimal text rounded once to single
// precision, as strtof rounds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tolb/amount_text.h"

namespace tolb {
namespace {

TEST(plain_amount, rounds_as_strtof) {
  char text[32];
  for (std::uint32_t cents = 0; cents < 3000000; cents += 7) {
    std::snprintf(text, sizeof text, "%u.%02u", cents / 100, cents % 100);
    std::optional<float> got = parse_amount(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(*got, std::strtof(text, nullptr)) << text;
  }
  // Mantissas about 2^24, where the short cut hands over to the general path.
  for (std::uint32_t cents = 16777000; cents < 16778000; ++cents) {
    std::snprintf(text, sizeof text, "%u.%02u", cents / 100, cents % 100);
    ASSERT_EQ(parse_amount(text).value(), std::strtof(text, nullptr)) << text;
  }
}

TEST(plain_amount, other_forms_take_the_general_path) {
  struct amount_case {
    const char* text;
    std::optional<float> want;
  };
  const amount_case cases[] = {
      {"0.00", 0.0f},      {"00012.34", 12.34f},    {"1.5", 1.5f},
      {"12.345", 12.345f}, {" 12.34", 12.34f},      {"+12.34", 12.34f},
      {"-12.34", -12.34f}, {"12.3x", 12.3f},        {"1.2.34", 1.2f},
      {".34", 0.34f},      {"12.", 12.0f},          {"*****", std::nullopt},
      {"", std::nullopt},  {"a1.00", std::nullopt}, {"99999999.99", 99999999.99f},
      {"1e3.00", 1000.0f}, {"12.3e", 12.3f},        {"1234567.89", 1234567.89f},
  };
  for (const amount_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_amount(c.text), c.want);
  }
}

}  // namespace
}  // namespace tolb

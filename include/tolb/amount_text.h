// SPDX-License-Identifier: MIT
// Amounts read from the export's amount texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolb {

// Reads the longest prefix of `text` that is a C decimal number (leading
// white space, a sign, digits with a point and fraction, an exponent) rounded
// once to single precision. Nothing for a text without such a number ("inf"
// and "nan" included) or for one that overflows single precision; "0x12"
// reads as 0.
std::optional<float> parse_amount(std::string_view text);
// The same for any text; parse_amount takes the common amounts first.
std::optional<float> parse_general_amount(std::string_view text);

// The amount as nearly every amount line gives it, digits, a point and two
// decimals ("1045.20"): read in one pass, rounded once as the general path
// would round it (the digits and 100 are exact in single precision, so one
// correctly rounded division gives the nearest value). Nothing for any
// other text.
inline std::optional<float> parse_plain_amount(std::string_view text) {
  constexpr std::size_t k_longest = 10;  // digits of the mantissa stay below 2^24
  const std::size_t size = text.size();
  if (size < 4 || size > k_longest || text[size - 3] != '.') {
    return std::nullopt;
  }
  std::uint32_t mantissa = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (i == size - 3) {
      continue;
    }
    unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
    if (digit > 9) {
      return std::nullopt;
    }
    mantissa = mantissa * 10 + digit;
  }
  if (mantissa >= (1u << 24)) {
    return std::nullopt;
  }
  return static_cast<float>(mantissa) / 100.0f;
}

inline std::optional<float> parse_amount(std::string_view text) {
  if (std::optional<float> plain = parse_plain_amount(text)) {
    return plain;
  }
  return parse_general_amount(text);
}

}  // namespace tolb

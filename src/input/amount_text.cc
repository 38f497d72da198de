// SPDX-License-Identifier: MIT
#include "tolb/amount_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tolb/c_space.h"

namespace tolb {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Powers of ten that single precision holds exactly.
constexpr float k_exact_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

std::optional<float> parse_general_amount(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) {
    ++i;
  }
  std::size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Mantissa: the digits, with at most one point among or before them.
  std::uint64_t mantissa = 0;
  int mantissa_digits = 0;
  int fraction_digits = 0;
  bool any_digit = false;
  while (i < text.size() && is_digit(text[i])) {
    any_digit = true;
    if (mantissa_digits < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - '0');
      if (mantissa != 0) {
        ++mantissa_digits;
      }
    } else {
      mantissa_digits = 99;  // too long for the exact path
    }
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      any_digit = true;
      if (mantissa_digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - '0');
        if (mantissa != 0) {
          ++mantissa_digits;
        }
      } else {
        mantissa_digits = 99;
      }
      ++fraction_digits;
      ++i;
    }
  }
  if (!any_digit) {
    return std::nullopt;
  }
  std::size_t number_end = i;
  bool has_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      ++j;
    }
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) {
        ++j;
      }
      number_end = j;
      has_exponent = true;
    }
  }
  // Exact when both the digits and the power of ten are exact in single
  // precision: one correctly rounded division then gives the nearest value.
  if (!has_exponent && mantissa < (1u << 24) && mantissa_digits <= 8 && fraction_digits <= 10) {
    float value = static_cast<float>(mantissa) / k_exact_powers[fraction_digits];
    return negative ? -value : value;
  }
  std::string number(text.substr(start, number_end - start));
  errno = 0;
  float value = std::strtof(number.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "report/line_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tolb {

char* put_int(char* to, std::int64_t value, std::size_t width) {
  // Most numbers of the report (lead times, counts of a month) are small.
  if (value >= 0 && value < 10000) {
    auto small = static_cast<unsigned>(value);
    std::size_t size = small >= 1000 ? 4 : small >= 100 ? 3 : small >= 10 ? 2 : 1;
    if (size < width) {
      std::memset(to, ' ', width - size);
      to += width - size;
    }
    for (std::size_t i = size; i > 0; --i) {
      to[i - 1] = static_cast<char>('0' + small % 10);
      small /= 10;
    }
    return to + size;
  }
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 characters hold every 64-bit value
  return put_right(to, {digits, static_cast<std::size_t>(end - digits)}, width);
}

namespace {

// "%.2f" of a value of single precision without the general conversion:
// its 24 bits times 100 fit a double's 53 exactly, and rounding that to a
// whole number, ties to even, is the rounding printf makes of the exact
// decimal expansion. Null for any other value.
char* put_single_fixed2(char* to, double value) {
  if (static_cast<double>(static_cast<float>(value)) != value) {
    return nullptr;
  }
  double hundredths = value * 100.0;
  double whole = std::nearbyint(std::fabs(hundredths));
  if (!(whole < 1e15)) {
    return nullptr;
  }
  auto count = static_cast<std::uint64_t>(whole);
  if (std::signbit(hundredths)) {
    *to++ = '-';
  }
  to = std::to_chars(to, to + 24, count / 100).ptr;
  *to++ = '.';
  *to++ = static_cast<char>('0' + count % 100 / 10);
  *to++ = static_cast<char>('0' + count % 10);
  return to;
}

}  // namespace

char* put_fixed2(char* to, double value, std::size_t width) {
  char digits[400];
  // The run never leaves the rounding to nearest that both roundings assume.
  if (char* end = put_single_fixed2(digits, value)) {
    return put_right(to, {digits, static_cast<std::size_t>(end - digits)}, width);
  }
  // to_chars gives the exact decimal expansion rounded as printf rounds it,
  // and "inf" and "nan" as printf writes them.
  auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  if (error != std::errc{}) {
    int size = std::snprintf(digits, sizeof digits, "%.2f", value);
    end = digits + (size > 0 ? size : 0);
  }
  return put_right(to, {digits, static_cast<std::size_t>(end - digits)}, width);
}

}  // namespace tolb

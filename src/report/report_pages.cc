// SPDX-License-Identifier: MIT
#include "tolb/report_pages.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace tolb {

void report_pages::write(std::string_view text) {
  while (m_taking && !text.empty()) {
    if (m_used >= k_flush_at) {
      make_room();
      continue;
    }
    // Copy up to the room left before the flush point, doubling line feeds.
    std::size_t room = (k_buffer_size - m_used) / 2;
    std::size_t take = std::min(room, text.size());
    const char* from = text.data();
    char* to = m_buffer.get() + m_used;
    std::size_t left = take;
    while (left > 0) {
      const void* lf = std::memchr(from, '\n', left);
      std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : left;
      std::memcpy(to, from, run);
      to += run;
      from += run;
      left -= run;
      if (lf) {
        *to++ = '\r';
        *to++ = '\n';
        ++from;
        --left;
      }
    }
    m_used = static_cast<std::size_t>(to - m_buffer.get());
    text.remove_prefix(take);
  }
}

void report_pages::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    write({small, static_cast<std::size_t>(length)});
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  write(large);
}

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

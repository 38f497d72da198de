// SPDX-License-Identifier: MIT
#include "run/progress.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tolb {

// Rounds the share of the input read to a whole percentage and sets it in brackets; the view
// returned points into the caller's buffer, with no NUL behind it.
std::string_view put_progress_figure(char (&figure)[k_progress_figure_room],
                                     const run_totals& totals) {
  float percent = static_cast<float>(static_cast<double>(totals.chars_read) /
                                     static_cast<double>(totals.input_length) * 100.0);
  // "(%2.0f%%)": to_chars rounds as printf does, and this runs on every 50th
  // record, terminal or not.
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(percent),
                                    std::chars_format::fixed, 0);
  if (error != std::errc{}) {
    int size = std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(percent));
    end = digits + (size > 0 ? size : 0);
  }
  auto size = static_cast<std::size_t>(end - digits);
  char* to = figure;
  *to++ = '(';
  // Pads one digit to two places: 37 of 500 characters are 7.4, shown as "( 7%)".
  if (size < 2) {
    *to++ = ' ';
  }
  // A float has at most 39 digits before its point, so the figure fits its room.
  std::memcpy(to, digits, size);
  to += size;
  *to++ = '%';
  *to++ = ')';
  return {figure, static_cast<std::size_t>(to - figure)};
}

}  // namespace tolb

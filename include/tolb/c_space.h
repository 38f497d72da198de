// SPDX-License-Identifier: MIT
#pragma once

namespace tolb {

// White space as C's isspace has it in the "C" locale: a blank, or a tab,
// line feed, vertical tab, form feed or carriage return. No locale is asked.
constexpr bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace tolb

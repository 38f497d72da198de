// SPDX-License-Identifier: MIT
#pragma once

#include <cstring>
#include <string_view>

namespace tolb {

// The case-sensitive search for a mark anywhere in a field. Fields are short
// and most searches fail at the first byte, so a plain loop beats a call of
// the library's search for every line.
template <std::size_t Size>
bool holds_text(std::string_view text, const char (&mark)[Size]) {
  constexpr std::size_t k_mark_size = Size - 1;
  if (text.size() < k_mark_size) {
    return false;
  }
  for (std::size_t i = 0; i + k_mark_size <= text.size(); ++i) {
    if (text[i] == mark[0] && std::memcmp(text.data() + i, mark, k_mark_size) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace tolb

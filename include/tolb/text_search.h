// SPDX-License-Identifier: MIT
// The search for a fixed text anywhere in a field, letter case as given.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tolb {

// True when `text` holds `word` (not empty) anywhere. Fields are short and
// most searches fail at the first byte, so a plain loop beats a call of the
// library's search for every line.
inline bool holds_text(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) {
    return false;
  }
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (text[i] == word[0] && std::memcmp(text.data() + i, word.data(), word.size()) == 0) {
      return true;
    }
  }
  return false;
}

// The same for a word written in the program ("E-PMT"), whose length the
// compiler then knows.
template <std::size_t Size>
bool holds_text(std::string_view text, const char (&word)[Size]) {
  return holds_text(text, std::string_view(word, Size - 1));
}

}  // namespace tolb

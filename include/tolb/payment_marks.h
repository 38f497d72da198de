// SPDX-License-Identifier: MIT
// The words a user's program marks its online payments with ("EFT",
// "ONLINE"), given on the command line: each counts wherever "E-PMT" is
// looked for, in the same way (letter case as given, anywhere in the text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tolb/text_search.h"

namespace tolb {

class payment_marks {
 public:
  static constexpr std::size_t most_words = 8;
  // A check number holds 13 characters at the most: a longer word could
  // never be found in one.
  static constexpr std::size_t longest_word = 13;

  // True for a word of 1 to longest_word printable ASCII bytes, no blank.
  static bool is_word(std::string_view word) {
    if (word.empty() || word.size() > longest_word) {
      return false;
    }
    for (char c : word) {
      if (c <= ' ' || c > '~') {
        return false;
      }
    }
    return true;
  }

  // Adds the word; false, with nothing added, when it is no word (see
  // is_word) or there are most_words already.
  bool add(std::string_view word) {
    if (!is_word(word) || m_count == most_words) {
      return false;
    }
    word_room& room = m_words[m_count++];
    std::memcpy(room.text, word.data(), word.size());
    room.size = static_cast<std::uint8_t>(word.size());
    return true;
  }

  bool empty() const { return m_count == 0; }
  std::size_t size() const { return m_count; }
  std::string_view word(std::size_t i) const { return {m_words[i].text, m_words[i].size}; }

  // True when `text` holds one of the words anywhere.
  bool any_in(std::string_view text) const {
    for (std::size_t i = 0; i < m_count; ++i) {
      if (holds_text(text, word(i))) {
        return true;
      }
    }
    return false;
  }

 private:
  struct word_room {
    char text[longest_word] = {};
    std::uint8_t size = 0;
  };

  std::array<word_room, most_words> m_words{};
  std::size_t m_count = 0;
};

}  // namespace tolb

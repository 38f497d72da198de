// SPDX-License-Identifier: MIT
// The search for a fixed text anywhere in a field, letter case as given,
// and the tests of eight bytes at a time that it and the field tests share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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

// Text read eight bytes at a time, the first byte in the lowest place
// whatever the machine; each test gives the top bit of every byte that
// passes it, exactly, as no carry runs from one byte into the next.
namespace byte_words {
inline constexpr std::uint64_t k_ones = 0x0101010101010101ull;
inline constexpr std::uint64_t k_low7 = 0x7f7f7f7f7f7f7f7full;
inline constexpr std::uint64_t k_tops = 0x8080808080808080ull;

// Eight bytes of text.
inline std::uint64_t eight_at(const char* text) {
  std::uint64_t bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) {
    bytes = __builtin_bswap64(bytes);
  }
  return bytes;
}
// The bytes equal to `c`.
inline std::uint64_t bytes_equal(std::uint64_t bytes, char c) {
  std::uint64_t x = bytes ^ (static_cast<unsigned char>(c) * k_ones);
  return ~(((x & k_low7) + k_low7) | x) & k_tops;
}
}  // namespace byte_words

// The same for a word written in the program ("E-PMT"), whose length the
// compiler then knows. A word of eight bytes or more ("(Confirm:") has its
// first byte sought eight places at a time: the memo it is sought in is
// often longer than it, and seldom holds that byte at all. Each load then
// lies inside the text, as a place where the word can start is at least
// its length before the end.
template <std::size_t Size>
bool holds_text(std::string_view text, const char (&word)[Size]) {
  constexpr std::size_t size = Size - 1;
  if constexpr (size >= 8) {
    using namespace byte_words;
    if (text.size() < size) {
      return false;
    }
    const std::size_t last = text.size() - size;  // the last place it can start
    for (std::size_t at = 0; at <= last; at += 8) {
      std::uint64_t starts = bytes_equal(eight_at(text.data() + at), word[0]);
      if (last - at < 7) {
        starts &= k_tops >> (8 * (7 - (last - at)));
      }
      for (; starts != 0; starts &= starts - 1) {
        std::size_t i = at + static_cast<std::size_t>(std::countr_zero(starts)) / 8;
        if (std::memcmp(text.data() + i, word, size) == 0) {
          return true;
        }
      }
    }
    return false;
  } else {
    return holds_text(text, std::string_view(word, size));
  }
}

}  // namespace tolb

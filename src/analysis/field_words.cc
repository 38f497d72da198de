// SPDX-License-Identifier: MIT
// The word tests of the address field: the look of transmission data and
// the text after the first word.
#include <bit>
#include <cstdint>

#include "tolb/analysis.h"
#include "tolb/c_space.h"
#include "tolb/text_search.h"

namespace tolb {
namespace {

using namespace byte_words;

// Bytes up to a blank (0x20) included.
std::uint64_t bytes_up_to_blank(std::uint64_t word) {
  return ~(((word & k_low7) + (0x80 - 0x21) * k_ones) | word) & k_tops;
}

// Texts up to this long keep the count in each byte of a word of counts
// below 32.
constexpr std::size_t k_longest_counted = 31 * 8;

std::size_t count_bytes(std::string_view text, char c) {
  std::size_t count = 0;
  for (char each : text) {
    count += each == c;
  }
  return count;
}
// The sum of the eight bytes of `counts`, each below 32.
unsigned sum_of_bytes(std::uint64_t counts) {
  return static_cast<unsigned>((counts * k_ones) >> 56);
}

}  // namespace

bool looks_like_xmit_data(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 20) {
    return false;
  }
  if (size > k_longest_counted) {
    return count_bytes(text, '/') >= 2 && count_bytes(text, '-') >= 2;
  }
  // Each byte of the counts counts its own column; the last eight bytes
  // overlap the ones before, which are left out of the count.
  std::uint64_t slashes = 0;
  std::uint64_t dashes = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = eight_at(text.data() + at);
    slashes += bytes_equal(word, '/') >> 7;
    dashes += bytes_equal(word, '-') >> 7;
  }
  if (at < size) {
    std::uint64_t fresh = ~std::uint64_t{0} << (8 * (8 - (size - at)));
    std::uint64_t word = eight_at(text.data() + size - 8);
    slashes += (bytes_equal(word, '/') & fresh) >> 7;
    dashes += (bytes_equal(word, '-') & fresh) >> 7;
  }
  return sum_of_bytes(slashes) >= 2 && sum_of_bytes(dashes) >= 2;
}

std::string_view rest_after_first_word(std::string_view text) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  // The first word ends at white space, and white space is a blank or a
  // control byte: the word is passed eight bytes at a time up to the first
  // byte that may end it, then byte by byte.
  while (i + 8 <= size) {
    std::uint64_t low = bytes_up_to_blank(eight_at(text.data() + i));
    if (low != 0) {
      i += static_cast<std::size_t>(std::countr_zero(low)) / 8;
      break;
    }
    i += 8;
  }
  while (i < size && !is_c_space(text[i])) {
    ++i;
  }
  // Blanks up to a byte above a blank end at that byte in one step; any
  // other white space goes byte by byte.
  if (i + 8 <= size) {
    std::uint64_t word = eight_at(text.data() + i);
    std::uint64_t above = ~bytes_up_to_blank(word) & k_tops;
    std::uint64_t first_above = above & (~above + 1);
    std::uint64_t before = (first_above - 1) & k_tops;
    if (first_above != 0 && (before & ~bytes_equal(word, ' ')) == 0) {
      return text.substr(i + static_cast<std::size_t>(std::countr_zero(first_above)) / 8);
    }
  }
  while (i < size && is_c_space(text[i])) {
    ++i;
  }
  return text.substr(i);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The one rule of a plain line: a line that the export's text stream
// delivers whole, as one piece, with no byte that needs the stream's exact
// reading. Both the stream's quick path and the taking apart of a block
// ahead of the run cut lines by it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolb {

// The longest piece of the stream: a read of 98 characters including the
// terminator.
inline constexpr std::size_t k_max_piece = 97;

// Every byte that the stream treats specially (line feed, carriage return,
// Ctrl-Z, NUL) is below 0x20, so the search for a line's end stops at the
// first such byte and the rest of the line needs no second look. The
// position of the first byte below 0x20, or k_max_piece or more when none
// comes within a piece's length; reads whole words up to that point.
inline std::size_t first_control_byte(const char* text) {
  // Eight bytes at a time: a byte below 0x20 sets its top bit in `low`. Only
  // the lowest flag in memory order is exact, and that is the one taken.
  constexpr std::uint64_t k_ones = 0x0101010101010101ull;
  constexpr std::uint64_t k_tops = 0x8080808080808080ull;
  std::size_t offset = 0;
  for (; offset < k_max_piece; offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + offset, sizeof word);
    std::uint64_t low = (word - 0x20 * k_ones) & ~word & k_tops;
    if (low != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return offset + static_cast<std::size_t>(std::countr_zero(low)) / 8;
      } else {
        return offset + static_cast<std::size_t>(std::countl_zero(low)) / 8;
      }
    }
  }
  return offset;
}

// A plain line found in the bytes: its text, the line feed (or the carriage
// return of a CR LF) included as the last character, and the first byte
// behind it.
struct plain_line {
  std::string_view text;
  const char* next = nullptr;
};

// The plain line at `at`, which ends before `end`: no byte below 0x20
// before its line feed or CR LF, and short enough for one piece. False when
// the line at `at` is not one; the bytes from `at` must be readable in whole
// words up to a byte below 0x20.
inline __attribute__((always_inline)) bool next_plain_line(const char* at, const char* end,
                                                           plain_line& line) {
  std::size_t length = first_control_byte(at);
  if (length >= k_max_piece) {
    return false;
  }
  const char* stop = at + length;
  if (stop >= end) {
    return false;
  }
  if (stop[0] == '\n') {
    line.next = stop + 1;
  } else if (stop[0] == '\r' && stop + 1 < end && stop[1] == '\n') {
    line.next = stop + 2;
  } else {
    return false;
  }
  line.text = {at, length + 1};
  return true;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// UTF-8 for the outputs read as text (the web page, the CSV file): valid
// UTF-8 of the export is kept, and any other byte is read as Windows-1252,
// the code page of most older exports.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolb {

inline constexpr char32_t k_replacement_character = 0xFFFD;

// Writes the UTF-8 bytes of one code point (at most U+10FFFF) at `to` and
// returns their end.
inline char* put_utf8(char* to, char32_t code) {
  if (code < 0x80) {
    *to++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *to++ = static_cast<char>(0xC0 | (code >> 6));
    *to++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *to++ = static_cast<char>(0xE0 | (code >> 12));
    *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *to++ = static_cast<char>(0xF0 | (code >> 18));
    *to++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return to;
}

// Appends the UTF-8 bytes of one code point (at most U+10FFFF).
inline void append_utf8(std::string& to, char32_t code) {
  char bytes[4];
  to.append(bytes, static_cast<std::size_t>(put_utf8(bytes, code) - bytes));
}

// The code point of a byte read as Windows-1252; U+FFFD for the five bytes
// that the code page leaves unassigned.
inline char32_t cp1252_code(unsigned char byte) {
  // Windows-1252 at 0x80 to 0x9F; 0 where the code page assigns nothing.
  constexpr std::array<char16_t, 32> k_high = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (byte >= 0x80 && byte < 0xA0) {
    char16_t code = k_high[byte - 0x80];
    return code != 0 ? code : k_replacement_character;
  }
  return byte;
}

// The length of the valid UTF-8 sequence of more than one byte at the
// start of `bytes`, or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF.
inline std::size_t utf8_sequence(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.empty()) {
    return 0;
  }
  unsigned char lead = at(0);
  std::size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (bytes.size() < size || at(1) < low || at(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < size; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) {
      return 0;
    }
  }
  return size;
}

}  // namespace tolb

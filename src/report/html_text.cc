// SPDX-License-Identifier: MIT
#include "tolb/html_text.h"

#include <array>
#include <cstdint>

#include "tolb/utf8.h"

namespace tolb {
namespace {

constexpr char32_t k_replacement = 0xFFFD;

// Windows-1252 at 0x80 to 0x9F; 0 where the code page assigns nothing.
constexpr std::array<char16_t, 32> k_cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t cp1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    char16_t code = k_cp1252_high[byte - 0x80];
    return code != 0 ? code : k_replacement;
  }
  return byte;
}

// The length of the valid UTF-8 sequence of more than one byte at the
// start of `bytes`, or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF.
std::size_t utf8_sequence(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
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

void append_ascii(std::string& to, char c) {
  switch (c) {
    case '&':
      to += "&amp;";
      break;
    case '<':
      to += "&lt;";
      break;
    case '>':
      to += "&gt;";
      break;
    case '"':
      to += "&quot;";
      break;
    case '\'':
      to += "&#39;";
      break;
    default:
      // Control characters have no place in the text of a page.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        append_utf8(to, k_replacement);
      } else {
        to += c;
      }
  }
}

// Within a CSS string: quotes, backslashes and "<" (which could end the
// style element) as escapes.
void append_css_ascii(std::string& to, char c) {
  switch (c) {
    case '"':
      to += "\\22 ";
      break;
    case '\\':
      to += "\\5c ";
      break;
    case '<':
      to += "\\3c ";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        append_utf8(to, k_replacement);
      } else {
        to += c;
      }
  }
}

template <typename Ascii>
void append_text(std::string& to, std::string_view bytes, Ascii append_one) {
  while (!bytes.empty()) {
    auto byte = static_cast<unsigned char>(bytes.front());
    if (byte < 0x80) {
      append_one(to, bytes.front());
      bytes.remove_prefix(1);
    } else if (std::size_t size = utf8_sequence(bytes); size != 0) {
      to.append(bytes.substr(0, size));
      bytes.remove_prefix(size);
    } else {
      append_utf8(to, cp1252(byte));
      bytes.remove_prefix(1);
    }
  }
}

}  // namespace

void append_html_text(std::string& to, std::string_view bytes) {
  append_text(to, bytes, append_ascii);
}

std::string css_string_text(std::string_view bytes) {
  std::string text;
  append_text(text, bytes, append_css_ascii);
  return text;
}

std::string html_text(std::string_view bytes) {
  std::string text;
  append_html_text(text, bytes);
  return text;
}

}  // namespace tolb

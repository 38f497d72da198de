// SPDX-License-Identifier: MIT
#include "platform/win32/wide_text.h"

#include <array>
#include <cstdint>

#include "tolb/utf8.h"

namespace tolb::win32 {
namespace {

// Converts text between UTF-16 and UTF-8, and turns six box-drawing characters into single code
// page 437 bytes. Each conversion goes through its input from the front and appends to a new
// string, and malformed input does not stop it. A surrogate pair becomes one code point on the way
// to UTF-8 and is split again on the way back, while a lone surrogate is carried through as a code
// of its own.
constexpr char16_t k_replacement = u'\uFFFD';

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf16(std::u16string& out, std::uint32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // U+1F600 leaves 0xF600 here: its upper bits give 0xD83D and its low ten bits 0xDE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (code >> 10));
    out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
}

struct frame_byte {
  std::string_view utf8;
  char cp437;
};

constexpr std::array<frame_byte, 6> k_frame = {{
    {"\u2552", '\xD5'},
    {"\u2550", '\xCD'},
    {"\u2555", '\xB8'},
    {"\u2502", '\xB3'},
    {"\u2558", '\xD4'},
    {"\u255B", '\xBE'},
}};

}  // namespace

std::string to_utf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t unit = wide[i];
    // The bound is tested before the next unit is read, so a high surrogate that ends the text is
    // written alone.
    if (is_high_surrogate(unit) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
      std::uint32_t low = wide[++i];
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
      ++i;
      continue;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      code = byte & 0x1F;
      least = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      code = byte & 0x0F;
      least = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      code = byte & 0x07;
      least = 0x10000;
    }
    // A sequence cut off by the end of the text fails here, before a byte past the end is read.
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        whole = false;
      } else {
        code = (code << 6) | (next & 0x3F);
      }
    }
    // Overlong forms and values beyond Unicode would not come back the same.
    if (!whole || code < least || code > 0x10FFFF) {
      out += k_replacement;
      // Only one byte is skipped, so what follows a broken lead byte is still read: E2 41 gives
      // U+FFFD, then A.
      ++i;
      continue;
    }
    append_utf16(out, code);
    i += length;
  }
  return out;
}

std::string frame_to_cp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    // All six frame characters begin with E2 in UTF-8, so other bytes skip the table.
    if (text[i] == '\xE2') {
      for (const frame_byte& frame : k_frame) {
        if (text.substr(i, frame.utf8.size()) == frame.utf8) {
          out += frame.cp437;
          i += frame.utf8.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace tolb::win32

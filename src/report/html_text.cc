// SPDX-License-Identifier: MIT
#include "report/html_text.h"

#include "tolb/utf8.h"

namespace tolb {
namespace {

// Takes only bytes below 0x80, as append_text sends no others. Line feeds and carriage returns
// count as control characters here, so they become U+FFFD too.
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
        append_utf8(to, k_replacement_character);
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
      // The trailing space ends the hex escape; without it, a quote followed by "a" would read as
      // the single code 22a.
      to += "\\22 ";
      break;
    case '\\':
      to += "\\5c ";
      break;
    case '<':
      to += "\\3c ";
      break;
    default:
      // Unlike in append_ascii, a tab is replaced here as well.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        append_utf8(to, k_replacement_character);
      } else {
        to += c;
      }
  }
}

// Each pass removes at least one byte, so the loop ends; empty input appends nothing.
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
      // Only this one byte is consumed, so decoding resumes at the next: E9 before a space gives
      // U+00E9, then the space.
      append_utf8(to, cp1252_code(byte));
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
  // Single quotes stay unescaped, so the result fits only between double quotes, which the caller
  // adds.
  append_text(text, bytes, append_css_ascii);
  return text;
}

std::string html_text(std::string_view bytes) {
  std::string text;
  append_html_text(text, bytes);
  return text;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/csv_printer.h"

#include "tolb/utf8.h"

namespace tolb {

// Copies a field to `to` as UTF-8 and returns the new end: a quote is doubled inside a quoted
// field, and a byte that starts no valid sequence goes through cp1252_code. The caller provides
// enough room.
char* csv_layout::put_csv_bytes(char* to, std::string_view text, bool quoted) {
  while (!text.empty()) {
    auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      if (quoted && byte == '"') {
        *to++ = '"';
      }
      *to++ = static_cast<char>(byte);
      text.remove_prefix(1);
    } else if (std::size_t size = utf8_sequence(text); size != 0) {
      to = put_text(to, text.substr(0, size));
      text.remove_prefix(size);
    } else {
      to = put_utf8(to, cp1252_code(byte));
      text.remove_prefix(1);
    }
  }
  return to;
}

}  // namespace tolb

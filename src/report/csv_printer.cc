// SPDX-License-Identifier: MIT
#include "tolb/csv_printer.h"

#include "tolb/report_pages.h"
#include "tolb/utf8.h"

namespace tolb {
namespace {

// The bytes of a CSV field as UTF-8, its quotes doubled when it is quoted.
char* put_csv_bytes(char* to, std::string_view text, bool quoted) {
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

// A text that a spreadsheet would take for a formula.
bool starts_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                           text[0] == '\t' || text[0] == '\r');
}

// Which fields are texts a spreadsheet must not read as formulas.
enum class csv_field { figure, text };

// One field of a CSV row: quoted when it holds a comma, a quote or a line
// end, its quotes doubled; in UTF-8, so that one file never mixes two
// encodings; a text that begins like a formula behind a "'".
char* put_csv_field(char* to, std::string_view text, csv_field kind = csv_field::figure) {
  bool quoted = false;
  bool ascii = true;
  for (char c : text) {
    quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  bool guarded = kind == csv_field::text && starts_like_formula(text);
  if (!quoted && ascii && !guarded) {
    return put_text(to, text);
  }
  if (quoted) {
    *to++ = '"';
  }
  if (guarded) {
    *to++ = '\'';
  }
  to = put_csv_bytes(to, text, quoted);
  if (quoted) {
    *to++ = '"';
  }
  return to;
}

}  // namespace

char* put_csv_row(char* to, const detail_row& row) {
  to = put_text(to, class_name(row.kind));
  *to++ = ',';
  to = put_text(to, row.iso_date.view());
  *to++ = ',';
  to = put_csv_field(to, row.amount);
  *to++ = ',';
  if (row.cleared == "X") {
    *to++ = 'X';
  }
  *to++ = ',';
  to = put_csv_field(to, row.payee_whole, csv_field::text);
  *to++ = ',';
  if (row.has_xmit) {
    to = put_csv_field(to, row.confirmation, csv_field::text);
    *to++ = ',';
    to = put_text(to, row.transmitted_on.view());
    *to++ = ',';
    to = put_int(to, row.lead_time, 0);
  } else {
    *to++ = ',';
    *to++ = ',';
  }
  *to++ = ',';
  if (row.kind == payment_class::stopped) {
    to = put_csv_field(to, row.stop_note, csv_field::text);
  }
  return put_line_feed(to);
}

}  // namespace tolb

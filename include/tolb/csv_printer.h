// SPDX-License-Identifier: MIT
// The CSV file's layout of the detail rows (RFC 4180, CR LF line ends): the
// fields in UTF-8, quoted where they must be, and a text that a spreadsheet
// would take for a formula behind a "'".
#pragma once

#include <cstddef>
#include <string_view>

#include "report/line_text.h"
#include "tolb/report_rows.h"

namespace tolb {

// The columns of the CSV file, in order.
inline constexpr std::string_view k_csv_header =
    "class,date,amount,cleared,payee,confirmation,transmitted_on,lead_days,stop_note\r\n";

// The longest CSV row: its fields at their longest with every byte three
// in UTF-8 (more than a quote doubled takes), the quotes, the "'" before a
// formula, the commas and the line end, stay inside this (about 690).
inline constexpr std::size_t k_csv_row_room = 768;

// The row of one detail line: class, date, amount, cleared, payee,
// confirmation, transmitted_on, lead_days, stop_note; it ends the row. A
// book makes one for every payment, so it is built in place (below).
char* put_csv_row(char* to, const detail_row& row);

namespace csv_layout {

// The bytes of a CSV field as UTF-8, its quotes doubled when it is quoted.
char* put_csv_bytes(char* to, std::string_view text, bool quoted);

// A text that a spreadsheet would take for a formula.
inline bool starts_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                           text[0] == '\t' || text[0] == '\r');
}

// Which fields are texts a spreadsheet must not read as formulas.
enum class csv_field { figure, text };

// One field of a CSV row: quoted when it holds a comma, a quote or a line
// end, its quotes doubled; in UTF-8, so that one file never mixes two
// encodings; a text that begins like a formula behind a "'".
inline char* put_csv_field(char* to, std::string_view text, csv_field kind = csv_field::figure) {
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

}  // namespace csv_layout

inline char* put_csv_row(char* to, const detail_row& row) {
  using namespace csv_layout;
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

// SPDX-License-Identifier: MIT
// The report's layout of the typed values: detail lines, subtotal blocks,
// listing lines and the usage notes. The put_ helpers build text in its
// stored form (CR LF line ends) and return the end of what they wrote, so
// that the records' books can make their lines ahead of the report; the
// print_ ones write to the report and count their lines.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "tolb/fixed_text.h"
#include "tolb/report_pages.h"
#include "tolb/report_rows.h"

namespace tolb {

// The longest detail line: the widest fields and the fixed texts, CR LF
// included, stay well inside this. Each line is given this much room ahead
// and reserved in the report, so that the report is written out at the same
// points whatever the text.
inline constexpr std::size_t k_detail_text_room = 256;

// The two lines of a stopped payment: its stop note, and the data the
// record held before the stop.
char* put_stop_line(char* to, const detail_row& row);
char* put_stop_data_line(char* to, const detail_row& row);

// The room a subtotal block takes at most: the rules, the fixed texts, a
// label of 15 characters and three figures of single precision at their
// widest, line ends doubled.
inline constexpr std::size_t k_month_block_room = 512;
// A subtotal block (four counted lines).
char* put_month_block(char* to, const month_block& block);

// The longest listing line: the name in full (beyond its 27 columns when
// longer), a count of up to 19 digits and its sign, an amount of up to 39
// digits with sign, point and decimals, the blanks and the line end.
inline constexpr std::size_t k_listing_room = 128;
char* put_listing_line(char* to, const listing_line& line);
// The listing's heading, written before its lines and not counted.
void print_listing_heading(report_pages& pages);
// The totals line below the listing's lines.
void print_listing_totals(report_pages& pages, const listing_totals& totals);

// The usage notes; they end the report with a form feed.
void print_usage_notes(report_pages& pages, const usage_notes& notes);

// What a detail line shows where the export gives no transmission data.
inline constexpr std::string_view k_not_found = "<Not Found In Export File>";

// A transmitted or pending payment's line is written in two parts: the
// date, amount, cleared status and payee, and what follows them (the
// transmission data and the lead time, or what stands for them). A book
// makes them for every payment, so they are built in place.

// "\n%8s %9s%2s  %-27s  " with date, amount text, cleared status and payee.
// A book lays a line out straight from the record's fields, whether or not
// it keeps the row. The texts are taken where they lie, each read as it is
// written: four texts as values would go partly through the stack, and be
// read all before the first byte is written, as that byte might change them.
inline char* put_payment_line_start(char* to, const std::string_view& date,
                                    const std::string_view& amount, const std::string_view& cleared,
                                    const std::string_view& payee) {
  // The book's room is larger than any line by far.
  constexpr field_room roomy = field_room::roomy;
  to = put_line_feed(to);
  to = put_right<roomy>(to, date, 8);
  *to++ = ' ';
  to = put_right<roomy>(to, amount, 9);
  to = put_right<roomy>(to, cleared, 2);
  to[0] = ' ';
  to[1] = ' ';
  to = put_left<roomy>(to + 2, payee, 27);
  to[0] = ' ';
  to[1] = ' ';
  return to + 2;
}
inline char* put_payment_line_start(char* to, const detail_row& row) {
  return put_payment_line_start(to, row.date, row.amount, row.cleared, row.payee);
}

// The rest of a payment's line: "<Not Transmitted>" for a pending one, else
// its transmission data and lead time, or that the export has none.
inline char* put_payment_line_rest(char* to, payment_class kind, bool has_xmit,
                                   std::string_view address, std::int16_t lead_time) {
  if (kind == payment_class::pending) {
    return put_text(to, "<Not Transmitted>");
  }
  if (!has_xmit) {
    to = put_text(to, k_not_found);
    *to++ = ' ';
    return to;
  }
  to = put_field<field_room::roomy>(to, address);
  *to++ = ' ';
  return put_int(to, lead_time, 4);
}

}  // namespace tolb

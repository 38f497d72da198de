// SPDX-License-Identifier: MIT
#include "tolb/report_printer.h"

#include <cinttypes>

#include "report/usage_note_texts.h"
#include "tolb/report_pages.h"

namespace tolb {
namespace {

// Lays out the lines of the report's body and its closing notes. The put_ functions write stored
// bytes at a place the caller provides and return the end, so room and line counting are the
// caller's concern. The print_ functions send printf text to the pages, and the totals and the
// notes also call count_lines, which may start a new page between two lines.
constexpr std::string_view k_rule =
    "-------------------------------------------------------------------------------";

}  // namespace

char* put_stop_line(char* to, const detail_row& row) {
  to = put_payment_line_start(to, row);
  to = put_text(to, row.stop_note);
  *to++ = ' ';
  return put_text(to, "<No Date>");
}

char* put_stop_data_line(char* to, const detail_row& row) {
  to = put_line_feed(to);
  // The label has 29 characters, so 22 blanks go before it and the address starts in column 52.
  to = put_right(to, "Data Prior To Stop Pymt  ==> ", 51);
  // The flag decides, not the text: an empty address that was given prints as empty.
  return put_text(to, row.address_given ? row.address : k_not_found);
}

char* put_month_block(char* to, const month_block& block) {
  // A block per month, so built in place rather than through printf:
  // "\n%s", then "\n%5s   $%9.2f    %s %3d      %s $%6.2f      %s $%4.2f",
  // "\n%s" and "\n".
  to = put_line_feed(to);
  to = put_text(to, k_rule);
  to = put_line_feed(to);
  to = put_right(to, block.label, 5);
  to = put_text(to, "   $");
  // The width is a minimum: 12.5 gives "    12.50", and a longer amount is written whole and moves
  // the rest of the line right.
  to = put_fixed2(to, static_cast<double>(block.total), 9);
  to = put_text(to, "    Pymts: ");
  to = put_int(to, block.count, 3);
  to = put_text(to, "      Fee: $");
  to = put_fixed2(to, static_cast<double>(block.fee), 6);
  to = put_text(to, "      Per Pymt Cost: $");
  to = put_fixed2(to, static_cast<double>(block.cost_per_payment), 4);
  to = put_line_feed(to);
  to = put_text(to, k_rule);
  return put_line_feed(to);
}

// "\n%-27s     %5ld        %9.2f" with the name, the count and the amount.
char* put_listing_line(char* to, const listing_line& line) {
  to = put_line_feed(to);
  // A name of 30 characters is not cut; it pushes the count and the amount 3 columns to the right.
  to = put_left(to, line.name, 27);
  to = put_text(to, "     ");
  to = put_int(to, line.pymts, 5);
  to = put_text(to, "        ");
  return put_fixed2(to, static_cast<double>(line.amount), 9);
}

void print_listing_heading(report_pages& pages) {
  pages.print("\n\n%s\n%s", "   Electronic Payee              Pymts         Amount",
              "--------------------------       -----       ---------");
}

void print_listing_totals(report_pages& pages, const listing_totals& totals) {
  pages.print("\n%s\n%s%3" PRId64 "      %s%4" PRId64 "       $%9.2f\n",
              "==========================       =====       =========", "Payees:", totals.payees,
              "Electronic Pymts:", totals.payments, static_cast<double>(totals.total));
  // Counted after the print, so a page break caused here comes behind the totals, not between them
  // and the list.
  count_lines(pages, 2);
}

void print_usage_notes(report_pages& pages, const usage_notes& notes) {
  using namespace note_text;
  // The texts are whole literals, each ending in a NUL.
  pages.print("\n\n\n%s\n%s", k_heading.data(), k_heading_rule.data());
  // Each note is counted as soon as it is written, so a page that fills up breaks between two
  // notes and never inside one.
  count_lines(pages, 3);
  pages.print("\n%s%4" PRId64 "%s", k_records.data(), notes.records_scanned, k_records_unit.data());
  count_lines(pages, 1);
  pages.print("\n%s%4" PRId64 "%s%9.2f", k_credits.data(), notes.credit_count, k_totaling.data(),
              static_cast<double>(notes.credit_total));
  count_lines(pages, 1);
  pages.print("\n%s%4" PRId64 "%s%9.2f", k_debits.data(), notes.debit_count, k_totaling.data(),
              static_cast<double>(notes.debit_total));
  count_lines(pages, 1);
  // The share is printed as it comes, without scaling: 12.4 gives "12%", the doubled sign standing
  // for one.
  pages.print("\n\n%s%2.0f%%%s", k_payment_share.data(), static_cast<double>(notes.payment_share),
              k_payment_share_of.data());
  count_lines(pages, 1);
  // dollar_share is passed without a cast and so needs %Lf, for long double; the other shares are
  // cast to double for %f. A mismatch would make printf misread its arguments.
  pages.print("\n%s%2.0Lf%%%s", k_dollar_share.data(), notes.dollar_share,
              k_dollar_share_of.data());
  count_lines(pages, 1);
  pages.print("\n%s%8.2f", k_average.data(), static_cast<double>(notes.average));
  count_lines(pages, 1);
  pages.print("\n%s%8.2f\t\t%s%8.2f", k_smallest.data(), static_cast<double>(notes.smallest),
              k_largest.data(), static_cast<double>(notes.largest));
  count_lines(pages, 1);
  pages.print("\n\n%s%3" PRId64 "%s", k_lead_average.data(), notes.lead_average, k_days.data());
  count_lines(pages, 1);
  pages.print("\n%s%3d%s\t\t%s%3d%s", k_lead_min.data(), notes.lead_min, k_days.data(),
              k_lead_max.data(), notes.lead_max, k_days.data());
  count_lines(pages, 1);
  // The share of stopped payments is printed only when there are some; otherwise a single line
  // says there are none.
  if (notes.stopped_count > 0) {
    pages.print("\n\n%s%3" PRId64, k_stopped_count.data(), notes.stopped_count);
    count_lines(pages, 1);
    pages.print("\n%s%2.1f%%", k_stopped_share.data(), static_cast<double>(notes.stopped_share));
    count_lines(pages, 1);
  } else {
    pages.print("\n\n%s", k_none_stopped.data());
    count_lines(pages, 1);
  }
  pages.write("\n\f");
}

}  // namespace tolb

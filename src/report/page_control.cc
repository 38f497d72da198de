// SPDX-License-Identifier: MIT
#include "tolb/page_control.h"

#include <cinttypes>

#include "tolb/dates.h"

namespace tolb {

// Keeps the report's page count and prints the header of each new page. count_lines adds to the
// count in run.pages and, when a page starts, raises the page number before either header prints
// it, then restarts the count at k_header_lines. The detail header of page 1 stores the day's text
// that the summary header prints later, so it has to run first. Years lose their century: 1999
// gives 99 and 2007 gives 7.
int two_digit_year(int year) { return (year >= 1900 && year <= 1999) ? year - 1900 : year - 2000; }

void count_lines(run_state& run, std::int64_t lines) {
  report_pages& pages = run.pages;
  pages.page_lines += lines;
  if (pages.page_lines == 1 || pages.page_lines >= k_page_limit) {
    ++pages.page_number;
    if (pages.summary_mode) {
      print_summary_header(run);
    } else {
      print_page_header(run);
    }
    pages.page_lines = k_header_lines;
  }
}

void print_page_header(run_state& run) {
  report_pages& pages = run.pages;
  civil_date today = run.sys.clock.today();
  int year = two_digit_year(today.year);
  if (pages.page_number == 1) {
    char text[64];
    // The blank padding of %2d makes 7 March 2005 " 3/ 7/ 5", while the header line below shows
    // that year as 05. A failed snprintf leaves the text empty.
    int size = std::snprintf(text, sizeof text, "%2d/%2d/%2d", today.month, today.day, year);
    run.today_text.assign({text, static_cast<std::size_t>(size > 0 ? size : 0)});
  }
  if (pages.page_number > 1) {
    pages.write("\n\f\n");
  }
  pages.print("\n\n%50s", "Electronic Payments Report");
  pages.print("\n%2d/%2d/%02d %66s%2" PRId64, today.month, today.day, year, "Page ",
              pages.page_number);
  pages.print("\n\n%s\n%s\n%s",
              "  Pymt                                                 -Transmission Data-    ",
              "  Date     Amount  C      Electronic Payee         Confirm#   Date   Lead Time",
              "--------  -------- -  ---------------------------  ----------------------------");
}

void print_summary_header(run_state& run) {
  report_pages& pages = run.pages;
  pages.print("\n\f\n\n%50s", "Electronic Payments Summary");
  // Without any date line there is no period to count.
  int days = run.first_date_taken ? day_span(run.last_date.view(), run.first_date.view()) : 0;
  pages.print("\n%24s%8s Through %8s\n%28s%4d Day Report", " ", run.first_date.c_str(),
              run.last_date.c_str(), " ", days);
  pages.print("\n\n%s%67s%2" PRId64, run.today_text.c_str(), "Page ", pages.page_number);
}

}  // namespace tolb

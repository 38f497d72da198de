// SPDX-License-Identifier: MIT
#include "tolb/report_pages.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace tolb {

// Turns report text into its stored form in m_buffer and starts a page when the line count calls
// for one. write stores each line feed as CR LF and calls make_room once the buffer is filled to
// k_flush_at; print formats its text and hands it to write. The two headers go round both: they
// reserve room, lay stored bytes into it with the put_ helpers and commit the end they reached.
// count_lines raises page_number first, since both headers print it.
void report_pages::write(std::string_view text) {
  while (m_taking && !text.empty()) {
    if (m_used >= k_flush_at) {
      make_room();
      continue;
    }
    // Copy up to the room left before the flush point, doubling line feeds.
    std::size_t room = (k_buffer_size - m_used) / 2;
    // Half the free bytes are enough even for a text of nothing but line feeds: with 100 free, 50
    // are taken and at most 100 stored. k_flush_at must lie at least 2 below k_buffer_size, or
    // room could be 0 and the loop would not advance.
    std::size_t take = std::min(room, text.size());
    const char* from = text.data();
    char* to = m_buffer.get() + m_used;
    std::size_t left = take;
    while (left > 0) {
      const void* lf = std::memchr(from, '\n', left);
      std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : left;
      std::memcpy(to, from, run);
      to += run;
      from += run;
      left -= run;
      if (lf) {
        *to++ = '\r';
        *to++ = '\n';
        ++from;
        --left;
      }
    }
    m_used = static_cast<std::size_t>(to - m_buffer.get());
    text.remove_prefix(take);
  }
}

void report_pages::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    write({small, static_cast<std::size_t>(length)});
    return;
  }
  // The length leaves out the closing NUL, so the string holds one byte more and pop_back drops it
  // again. A text of 511 characters still fits in small; one of 512 comes here.
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  // The first vsnprintf used up the arguments, so they are started afresh.
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  write(large);
}

int two_digit_year(int year) {
  return (year >= 1900 && year <= 1999) ? year - 1900 : year - 2000;
}

void count_lines(report_pages& pages, std::int64_t lines) {
  pages.page_lines += lines;
  if (pages.page_lines == 1 || pages.page_lines >= k_page_limit) {
    ++pages.page_number;
    if (pages.summary_mode) {
      print_summary_header(pages);
    } else {
      print_page_header(pages);
    }
    // Lines counted past the limit are not carried over to the new page.
    pages.page_lines = k_header_lines;
  }
}

namespace {

// "%02d": at least two digits, a leading zero for 0 to 9.
char* put_two_digits(char* to, int value) {
  // 7 gives "07", where put_int would give " 7".
  if (value >= 0 && value <= 9) {
    *to++ = '0';
    *to++ = static_cast<char>('0' + value);
    return to;
  }
  return put_int(to, value, 2);
}

constexpr std::string_view k_report_title = "Electronic Payments Report";
constexpr std::string_view k_detail_headings[] = {
    "  Pymt                                                 -Transmission Data-    ",
    "  Date     Amount  C      Electronic Payee         Confirm#   Date   Lead Time",
    "--------  -------- -  ---------------------------  ----------------------------",
};

}  // namespace

void print_page_header(report_pages& pages) {
  civil_date today = pages.clock->today();
  int year = two_digit_year(today.year);
  // Set before the reserve, so the date is kept even when no room is given and the header is left
  // out. The summary header prints today_text.
  if (pages.page_number == 1) {
    char text[64];
    int size = std::snprintf(text, sizeof text, "%2d/%2d/%2d", today.month, today.day, year);
    pages.today_text.assign({text, static_cast<std::size_t>(size > 0 ? size : 0)});
    pages.run_date = today;
  }
  // One header per 52 detail lines: built in place like the detail lines
  // rather than through printf.
  char* to = pages.reserve(k_page_header_room);
  // From here the bytes bypass write, so line feeds must go in as CR LF. The put_ helpers check no
  // bounds: k_page_header_room has to hold the whole header.
  if (to == nullptr) {
    return;
  }
  if (pages.page_number > 1) {
    to = put_line_feed(to);
    *to++ = '\f';
    to = put_line_feed(to);
  }
  // "\n\n%50s"
  to = put_line_feed(to);
  to = put_line_feed(to);
  to = put_right(to, k_report_title, 50);
  // "\n%2d/%2d/%02d %66s%2d" with the date, "Page " and the page number.
  to = put_line_feed(to);
  to = put_int(to, today.month, 2);
  *to++ = '/';
  to = put_int(to, today.day, 2);
  *to++ = '/';
  to = put_two_digits(to, year);
  *to++ = ' ';
  to = put_right(to, "Page ", 66);
  to = put_int(to, pages.page_number, 2);
  // "\n\n%s\n%s\n%s" with the headings.
  to = put_line_feed(to);
  // Each heading brings its own line feed in front, so the header ends without one and the next
  // line must begin with its own.
  for (std::string_view heading : k_detail_headings) {
    to = put_line_feed(to);
    to = put_text(to, heading);
  }
  pages.commit(to);
}

void print_summary_header(report_pages& pages) {
  // One header per 52 listing lines: built in place as the detail page
  // header is. "\n\f\n\n%50s", "\n%24s%8s Through %8s\n%28s%4d Day Report",
  // "\n\n%s%67s%2ld"; the texts put in hold no line feed.
  char* to = pages.reserve(k_page_header_room);
  if (to == nullptr) {
    return;
  }
  to = put_line_feed(to);
  *to++ = '\f';
  to = put_line_feed(to);
  to = put_line_feed(to);
  to = put_right(to, "Electronic Payments Summary", 50);
  to = put_line_feed(to);
  to = put_right(to, " ", 24);
  to = put_right(to, pages.period_first.view(), 8);
  to = put_text(to, " Through ");
  to = put_right(to, pages.period_last.view(), 8);
  to = put_line_feed(to);
  to = put_right(to, " ", 28);
  to = put_int(to, pages.summary_days, 4);
  to = put_text(to, " Day Report");
  to = put_line_feed(to);
  to = put_line_feed(to);
  // The day as page 1 took it, not the clock's, so it stays the same when the run passes midnight.
  to = put_text(to, pages.today_text.view());
  to = put_right(to, "Page ", 67);
  to = put_int(to, pages.page_number, 2);
  pages.commit(to);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The report stream and its pages: their state, their lines counted and
// their headers. The report keeps CR LF line ends: every line feed written
// is stored as a carriage return and a line feed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "report/line_text.h"
#include "tolb/buffered_output.h"
#include "tolb/fixed_text.h"
#include "tolb/platform.h"

namespace tolb {

// The report is written through a large buffer, each write checked (see
// buffered_output: attach, close and abandon).
class report_pages : public buffered_output {
 public:
  // Appends text to the report, each line feed as CR LF.
  void write(std::string_view text);
  // Formats like printf and appends the result.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The largest size that reserve() grants.
  static constexpr std::size_t max_reserve = 4096;
  // Room for up to `size` bytes (at most max_reserve) of text in its stored
  // form, line ends already CR LF, written straight into the buffer and
  // handed back with commit(). Null when the report takes no text: none is
  // open, or a write failed (latched for the run, which stops). The hot
  // lines of the report take this way so that no byte is copied or looked
  // at twice.
  char* reserve(std::size_t size) {
    if (!m_taking) {
      return nullptr;
    }
    if (m_used + size > k_buffer_size) {
      make_room();
      if (!m_taking) {
        return nullptr;
      }
    }
    return m_buffer.get() + m_used;
  }
  // What reserve() can grant without writing the report out. A caller that
  // knows its text fits may reserve more than max_reserve.
  std::size_t room_left() const { return k_buffer_size - m_used; }
  // Keeps the text written at the start of reserve()'s room, up to `end`.
  void commit(const char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }

  std::int64_t page_number = 0;
  std::int64_t page_lines = 1;
  bool summary_mode = false;
  // The report period that the summary page headers show (the first and
  // the last date text and the day count), set with summary_mode.
  fixed_text<14> period_first;
  fixed_text<14> period_last;
  int summary_days = 0;
  // Where page 1 takes the date of the run from.
  clock_port* clock = nullptr;
  // The date of page 1, as the headers show it, and the date it was made
  // from.
  fixed_text<15> today_text;
  civil_date run_date;

 private:
  // A block leaves room for one whole piece of text with every line feed
  // doubled, so a piece never needs two flushes.
  static constexpr std::size_t k_flush_at = k_buffer_size / 2;
};

// A page holds 60 counted lines; a header counts as 8.
inline constexpr std::int64_t k_page_limit = 60;
inline constexpr std::int64_t k_header_lines = 8;
// The room a page header takes at most, either of the two: the fixed texts,
// their line ends doubled, the widest date and page figures.
inline constexpr std::size_t k_page_header_room = 512;

// Counts lines just written; writes the next page's header when the page is
// full. count_lines(0) at the start writes page 1; count_lines(99) always
// breaks the page.
void count_lines(report_pages& pages, std::int64_t lines);

// Writes lines `first` up to `end` of stored text, counting each: line i
// ends at origin + ends[i] and begins where line i - 1 ends (line 0 at
// origin). They go in as few pieces as the page headers between them allow;
// the report is written out at the very line where writing them one by
// one, each into reserve(room_per_line), would have done it. Every line is
// at most room_per_line bytes long.
template <typename End>
void write_counted_lines(report_pages& pages, const char* origin, const End* ends,
                         std::size_t first, std::size_t end, std::size_t room_per_line) {
  auto start_of = [ends](std::size_t line) -> std::size_t {
    return line == 0 ? 0 : ends[line - 1];
  };
  while (first < end) {
    auto to_header =
        static_cast<std::size_t>(std::max<std::int64_t>(k_page_limit - pages.page_lines, 1));
    std::size_t lines = std::min(end - first, to_header);
    std::size_t from = start_of(first);
    // A line went in without the report being written out when its start
    // left room_per_line in the buffer.
    std::size_t room = pages.room_left();
    if (start_of(first + lines - 1) - from + room_per_line > room) {
      std::size_t fitting = 0;
      while (fitting < lines && start_of(first + fitting) - from + room_per_line <= room) {
        ++fitting;
      }
      lines = std::max<std::size_t>(fitting, 1);
    }
    std::size_t size = start_of(first + lines) - from;
    if (char* to = pages.reserve(lines == 1 ? room_per_line : size)) {
      std::memcpy(to, origin + from, size);
      pages.commit(to + size);
    }
    count_lines(pages, static_cast<std::int64_t>(lines));
    first += lines;
  }
}

// The detail page header (takes the date from pages.clock and makes
// today_text on page 1).
void print_page_header(report_pages& pages);
// The summary page header (shows today_text and the report period).
void print_summary_header(report_pages& pages);

// The two-digit year of a full year: 1993 gives 93, 2005 gives 5.
int two_digit_year(int year);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// Line accounting and page headers of the report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tolb/platform.h"
#include "tolb/report_pages.h"

namespace tolb {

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

// SPDX-License-Identifier: MIT
// Line accounting and page headers of the report.
#pragma once

#include <cstdint>

#include "tolb/platform.h"
#include "tolb/run_state.h"

namespace tolb {

// A page holds 60 counted lines; a header counts as 8.
inline constexpr std::int64_t k_page_limit = 60;
inline constexpr std::int64_t k_header_lines = 8;

// Counts lines just written; writes the next page's header when the page is
// full. count_lines(0) at the start writes page 1; count_lines(99) always
// breaks the page.
void count_lines(run_state& run, std::int64_t lines);

// The detail page header (takes the system date; makes today_text on page 1).
void print_page_header(run_state& run);
// The summary page header (shows today_text and the report period).
void print_summary_header(run_state& run);

// The two-digit year of a full year: 1993 gives 93, 2005 gives 5.
int two_digit_year(int year);

}  // namespace tolb

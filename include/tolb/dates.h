// SPDX-License-Identifier: MIT
// Date arithmetic on the date texts of the export ("MM/DD/YY" with blank or
// zero padding, or "M/DD/YY"; a four-digit year is read whole).
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/fixed_text.h"

namespace tolb {

// Consecutive days have consecutive numbers; the year is given in full.
inline std::int32_t day_number(std::int32_t month, std::int32_t day, std::int32_t year) {
  bool early = month < 3;
  std::int32_t m = early ? month + 13 : month + 1;
  std::int32_t y = early ? year - 1 : year;
  return (y * 36525) / 100 + (m * 306) / 10 + day - 621049;
}

// The inclusive count of days from `earlier` to `later` (1 for the same day),
// wrapped to 16 bits. Never fails: a field without digits counts as 0.
std::int16_t day_span(std::string_view later, std::string_view earlier);

// The date as YYYY-MM-DD (10 characters) at `to`, its fields read as
// day_span reads them (two-digit years through the 50/49 window, four-digit
// years whole); nothing when the text gives no date (shorter than 6
// characters, a month outside 1 to 12, a day outside 1 to 31). Returns the
// end of what it wrote.
char* put_iso_date(char* to, std::string_view text);

// The month key: month part, separator and two-digit year ("1/93", " 1/93").
fixed_text<5> month_key(std::string_view text);

// Writes the month key of `previous` into `label_out`; true when the keys of
// the two texts differ.
bool month_changed(std::string_view current, std::string_view previous, fixed_text<15>& label_out);

}  // namespace tolb

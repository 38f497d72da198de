// SPDX-License-Identifier: MIT
// Date arithmetic on the date texts of the export ("MM/DD/YY" with blank or
// zero padding, or "M/DD/YY"; a four-digit year is read whole), and the
// short cuts for the texts that nearly every record carries.
#pragma once

#include <cstdint>
#include <optional>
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

// The short cuts, for 'MM/DD/YY' and 'M/DD/YY' with digits or padding
// blanks: they give exactly what the general routines above give, and hand
// every other text to them.

namespace quick_dates_detail {

// A two-character field of digits, or a blank then a digit, and its value;
// not plain for any other field (a sign, a tab, no digit), which the general
// reader handles. Worked out without branches: whether a field begins with a
// blank or a digit follows the dates themselves and cannot be foreseen.
struct field_value {
  std::int32_t value = 0;
  bool plain = false;
};
inline field_value plain_field(char first, char second) {
  unsigned tens = static_cast<unsigned char>(first) - static_cast<unsigned>('0');
  unsigned ones = static_cast<unsigned char>(second) - static_cast<unsigned>('0');
  bool tens_digit = tens <= 9;
  field_value field;
  field.value = static_cast<std::int32_t>((tens_digit ? tens * 10 : 0) + ones);
  field.plain = (ones <= 9) & (tens_digit | (first == ' '));
  return field;
}

// The day number of a 7- or 8-character text made of plain fields. Such a
// text is too short to carry a four-digit year, so the two-digit year is read
// through the 1950 to 2049 window. A 7-character text reads as if it began
// with a '0'.
struct plain_date {
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t year = 0;  // in full
};

inline std::optional<plain_date> plain_date_of(std::string_view text) {
  const std::size_t size = text.size();
  if (size != 7 && size != 8) {
    return std::nullopt;
  }
  char month_tens = size == 8 ? text[0] : '0';
  field_value month = plain_field(month_tens, text[size - 7]);
  field_value day = plain_field(text[size - 5], text[size - 4]);
  field_value year = plain_field(text[size - 2], text[size - 1]);
  if (!(month.plain & day.plain & year.plain)) {
    return std::nullopt;
  }
  return plain_date{month.value, day.value, year.value + (year.value >= 50 ? 1900 : 2000)};
}

inline std::optional<std::int32_t> plain_day_number(std::string_view text) {
  std::optional<plain_date> date = plain_date_of(text);
  if (!date) {
    return std::nullopt;
  }
  return day_number(date->month, date->day, date->year);
}

}  // namespace quick_dates_detail

// day_span(later, earlier), by the short cut when both texts allow it.
inline std::int16_t quick_day_span(std::string_view later, std::string_view earlier) {
  auto later_number = quick_dates_detail::plain_day_number(later);
  auto earlier_number = quick_dates_detail::plain_day_number(earlier);
  if (!later_number || !earlier_number) {
    return day_span(later, earlier);
  }
  std::int32_t span = *later_number - *earlier_number + 1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(span));
}

// put_iso_date(to, text), by the short cut when the text allows it.
inline char* quick_iso_date(char* to, std::string_view text) {
  std::optional<quick_dates_detail::plain_date> date = quick_dates_detail::plain_date_of(text);
  if (!date) {
    return put_iso_date(to, text);
  }
  if (date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31) {
    return to;
  }
  auto two = [&to](std::int32_t value) {
    to[0] = static_cast<char>('0' + value / 10);
    to[1] = static_cast<char>('0' + value % 10);
    to += 2;
  };
  two(date->year / 100);
  two(date->year % 100);
  *to++ = '-';
  two(date->month);
  *to++ = '-';
  two(date->day);
  return to;
}

// month_key(text) written into `key` (room for 5 characters), its length
// returned: characters 1, 2, 6 and 7 of a 7-character text, 1, 2, 3, 7 and 8
// of an 8-character one; neither can hold a four-digit year.
inline std::size_t quick_month_key(std::string_view text, char* key) {
  if (text.size() == 8) {
    key[0] = text[0];
    key[1] = text[1];
    key[2] = text[2];
    key[3] = text[6];
    key[4] = text[7];
    return 5;
  }
  if (text.size() == 7) {
    key[0] = text[0];
    key[1] = text[1];
    key[2] = text[5];
    key[3] = text[6];
    return 4;
  }
  fixed_text<5> general = month_key(text);
  general.view().copy(key, general.size());
  return general.size();
}

// month_key(text) as one number: its characters, one a byte, and its length
// in the top byte, so that two keys are equal exactly when their numbers are.
// The month change of every record is found so without building the keys
// in memory, and a key is built only for the subtotal line.
inline std::uint64_t packed_month_key(std::string_view text) {
  auto at = [text](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]));
  };
  constexpr int k_length_shift = 56;
  if (text.size() == 8) {
    return at(0) | at(1) << 8 | at(2) << 16 | at(6) << 24 | at(7) << 32 |
           std::uint64_t{5} << k_length_shift;
  }
  if (text.size() == 7) {
    return at(0) | at(1) << 8 | at(5) << 16 | at(6) << 24 | std::uint64_t{4} << k_length_shift;
  }
  fixed_text<5> general = month_key(text);
  std::uint64_t packed = static_cast<std::uint64_t>(general.size()) << k_length_shift;
  for (std::size_t i = 0; i < general.size(); ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(general.view()[i])) << (8 * i);
  }
  return packed;
}

}  // namespace tolb

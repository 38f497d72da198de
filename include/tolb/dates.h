// SPDX-License-Identifier: MIT
// Date arithmetic on the date texts of the export ("MM/DD/YY" with blank or
// zero padding, or "M/DD/YY"; a four-digit year is read whole; texts
// without padding such as "6/1/94" or "12/5/2003", and ISO "2022-09-23",
// by their separators), and the short cuts for the texts that nearly every
// record carries.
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

// A date as it is read: the month, the day and the year in full, none of
// them checked against the calendar.
struct date_fields {
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t year = 0;
  bool operator==(const date_fields&) const = default;
};

struct date_reading {
  date_fields fields;
  // Read by its separators where the fixed positions misread it; its month
  // key is then made of its figures ("6/94", "12/03").
  bool by_separators = false;
};

// How every routine here reads a date text. The fixed positions: fields at
// characters 1, 4 and 7 (the 7-character form as if a '0' stood in front),
// a two-digit year through the 1950 to 2049 window, a four-digit year
// whole. Where the text is written by its separators (blanks, one or two
// digits, one of / ' - ., blanks, one or two digits, a separator, blanks,
// two or four digits, no digit after) or in ISO form (blanks, four digits,
// "-", one or two digits, "-", one or two digits, no digit after) and that
// reading differs from the fixed one, the separators' reading stands.
// Never fails: a field without digits counts as 0.
date_reading read_date_fields(std::string_view text);

// The inclusive count of days from `earlier` to `later` (1 for the same day),
// wrapped to 16 bits. Never fails: a field without digits counts as 0.
std::int16_t day_span(std::string_view later, std::string_view earlier);

// Whether the figures name a day of the Gregorian calendar.
inline bool is_calendar_date(const date_fields& date) {
  constexpr std::int32_t k_month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.year < 0 || date.year > 9999 ||
      date.day > k_month_days[date.month - 1]) {
    return false;
  }
  bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
  return date.month != 2 || date.day < 29 || leap;
}

// The date as YYYY-MM-DD (10 characters) at `to`, read as day_span reads
// it; nothing when the text gives no day of the calendar (shorter than 6
// characters, a month outside 1 to 12, 2/30/93, 6/31/93). Returns the end
// of what it wrote.
char* put_iso_date(char* to, std::string_view text);

// The month key: month part, separator and two-digit year ("1/93", " 1/93").
fixed_text<5> month_key(std::string_view text);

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

// A text made of plain fields: 7 or 8 characters, or more whose first 8
// are plain, whose 3rd is no digit and whose 9th is no digit (a time or a
// word after the date, as in "01/01/93 10:15"). Such a text is too short
// to carry a four-digit year, so the two-digit year is read through the
// 1950 to 2049 window; its separators' reading, where it has one, is the
// same. A longer text with a digit 3rd may be an ISO date after a blank
// (" 2022-09-23"), whose day lies past the 8th character. A 7-character
// text reads as if it began with a '0'.
struct plain_date {
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t year = 0;  // in full
  std::size_t size = 0;   // 7 or 8: the part of the text the date fills
};

inline std::optional<plain_date> plain_date_of(std::string_view text) {
  std::size_t size = text.size();
  // Nearly every text is of 7 or 8 characters: one test lets them by.
  if (size - 7 > 1) [[unlikely]] {
    if (size < 9) {
      return std::nullopt;
    }
    unsigned third = static_cast<unsigned char>(text[2]) - static_cast<unsigned>('0');
    unsigned ninth = static_cast<unsigned char>(text[8]) - static_cast<unsigned>('0');
    if (third <= 9 || ninth <= 9) {
      return std::nullopt;
    }
    size = 8;
  }
  char month_tens = size == 8 ? text[0] : '0';
  field_value month = plain_field(month_tens, text[size - 7]);
  field_value day = plain_field(text[size - 5], text[size - 4]);
  field_value year = plain_field(text[size - 2], text[size - 1]);
  if (!(month.plain & day.plain & year.plain)) {
    return std::nullopt;
  }
  return plain_date{month.value, day.value, year.value + (year.value >= 50 ? 1900 : 2000), size};
}

inline bool is_date_separator(char c) {
  // "'", "-", "." and "/" are 0x27, 0x2D, 0x2E and 0x2F.
  unsigned from_quote = static_cast<unsigned char>(c) - 0x27u;
  return from_quote <= 8 && ((0x1C1u >> from_quote) & 1u) != 0;
}

// 8 or 7 when the month key of the text is cut from its positions as the
// 8- or 7-character form gives it, 0 when the general routine must make it.
// A text whose separators stand where that form has them never reads
// otherwise by its separators: the fields between them either read alike
// both ways or are no separated date at all. Past the 8th character only a
// blank there can make it otherwise: the separators' reading skips the
// blanks of an empty year and takes the digits beyond (" 1/ 5/   93").
inline std::size_t positional_key_form(std::string_view text) {
  std::size_t size = text.size();
  // Nearly every date of an export is of the 8-character form with "/".
  if (size == 8 && text[2] == '/' && text[5] == '/') [[likely]] {
    return 8;
  }
  if (size == 8 ||
      (size > 8 && static_cast<unsigned char>(text[8]) - unsigned{'0'} > 9 && text[7] != ' ')) {
    return is_date_separator(text[2]) && is_date_separator(text[5]) ? 8 : 0;
  }
  if (size == 7) {
    return is_date_separator(text[1]) && is_date_separator(text[4]) ? 7 : 0;
  }
  return 0;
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
  if (!is_calendar_date({date->month, date->day, date->year})) {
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
// returned: of a text with its separators in place, characters 1, 2, 6 and
// 7 of the 7-character form, 1, 2, 3, 7 and 8 of the 8-character one.
inline std::size_t quick_month_key(std::string_view text, char* key) {
  std::size_t shape = quick_dates_detail::positional_key_form(text);
  if (shape == 8) {
    key[0] = text[0];
    key[1] = text[1];
    key[2] = text[2];
    key[3] = text[6];
    key[4] = text[7];
    return 5;
  }
  if (shape == 7) {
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
  std::size_t shape = quick_dates_detail::positional_key_form(text);
  if (shape == 8) {
    return at(0) | at(1) << 8 | at(2) << 16 | at(6) << 24 | at(7) << 32 |
           std::uint64_t{5} << k_length_shift;
  }
  if (shape == 7) {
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

// SPDX-License-Identifier: MIT
#include "tolb/dates.h"

#include <optional>

#include "tolb/c_space.h"

namespace tolb {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Character n (counted from 1) of the text, if it has one.
std::optional<char> char_at(std::string_view text, std::size_t n) {
  // Positions count from 1, so n of 0 is refused before text[n - 1] could wrap round to a huge
  // index.
  if (n == 0 || n > text.size()) {
    return std::nullopt;
  }
  return text[n - 1];
}

// A text that ends inside the range fails, so a true result also proves that the text reaches
// position first + count - 1.
bool digits_at(std::string_view text, std::size_t first, std::size_t count) {
  for (std::size_t n = first; n < first + count; ++n) {
    auto c = char_at(text, n);
    if (!c || !is_digit(*c)) {
      return false;
    }
  }
  return true;
}

bool not_digit_or_absent(std::string_view text, std::size_t n) {
  auto c = char_at(text, n);
  return !c || !is_digit(*c);
}

// A date text with a four-digit year, read as its two-digit form (century
// digits removed) and the year in full.
struct century_reading {
  fixed_text<16> text;
  std::optional<std::int32_t> full_year;
};

// Two-digit years through the 1950 to 2049 window; any other value counts
// from 2000.
std::int32_t widened_year(std::int32_t year) {
  return year >= 50 && year <= 99 ? year + 1900 : year + 2000;
}

// There is no check of the characters or of overflow: the caller passes four characters already
// found to be digits, so the value is at most 9999.
std::int32_t parse_digits(std::string_view digits) {
  std::int32_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
  }
  return value;
}

century_reading without_century(std::string_view text) {
  century_reading reading;
  std::size_t century_at = 0;  // position of the century digits, from 1
  if (digits_at(text, 7, 4) && !is_digit(text[5]) && not_digit_or_absent(text, 11)) {
    century_at = 7;
  } else if (digits_at(text, 6, 4) && !is_digit(text[4]) && not_digit_or_absent(text, 10)) {
    century_at = 6;
  }
  if (century_at == 0) {
    reading.text.assign(text);
    return reading;
  }
  reading.full_year = parse_digits(text.substr(century_at - 1, 4));
  char reduced[16];
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size() && size < sizeof reduced; ++i) {
    if (i + 1 != century_at && i + 1 != century_at + 1) {
      reduced[size++] = text[i];
    }
  }
  reading.text.assign({reduced, size});
  return reading;
}

// A two-character field read as a decimal integer: leading white space, one
// sign, then digits; no digit gives 0.
std::int32_t field_value(std::string_view text, std::size_t first) {
  std::string_view field;
  // A field that starts past the end stays empty and reads as 0; one cut short by the end is read
  // from its single character.
  if (first <= text.size()) {
    field = text.substr(first - 1, 2);
  }
  std::size_t i = 0;
  while (i < field.size() && is_c_space(field[i])) {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::int32_t value = 0;
  while (i < field.size() && is_digit(field[i])) {
    value = value * 10 + (field[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

// The month, day and year (in full) as the fixed positions read them: the
// 7-character form as if a '0' stood in front, fields at characters 1, 4
// and 7, a two-digit year through the 1950 to 2049 window.
date_fields fixed_fields(std::string_view text) {
  century_reading reading = without_century(text);
  fixed_text<17> work;
  if (reading.text.size() == 7) {
    char padded[8] = {'0'};
    reading.text.view().copy(padded + 1, 7);
    work.assign({padded, 8});
  } else {
    work.assign(reading.text.view());
  }
  std::int32_t month = field_value(work.view(), 1);
  std::int32_t day = field_value(work.view(), 4);
  std::int32_t year = field_value(work.view(), 7);
  if (reading.full_year) {
    year = *reading.full_year;
  } else {
    year = widened_year(year);
  }
  return {month, day, year};
}

// A run of digits from `at`, its value and its length.
struct digit_run {
  std::int32_t value = 0;
  std::size_t size = 0;
};
digit_run digits_from(std::string_view text, std::size_t at) {
  digit_run run;
  while (at + run.size < text.size() && is_digit(text[at + run.size]) && run.size < 5) {
    run.value = run.value * 10 + (text[at + run.size] - '0');
    ++run.size;
  }
  return run;
}

std::size_t blanks_from(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

bool is_separator(char c) {
  return c == '/' || c == '\'' || c == '-' || c == '.';
}

// "2022-09-23": the year's four digits at `at`, then "-", one or two digits
// of the month, "-", one or two digits of the day, and no digit after them.
std::optional<date_fields> iso_form(std::string_view text, std::size_t at) {
  digit_run year = digits_from(text, at);
  at += year.size;
  if (year.size != 4 || at >= text.size() || text[at] != '-') {
    return std::nullopt;
  }
  digit_run month = digits_from(text, ++at);
  at += month.size;
  if (month.size < 1 || month.size > 2 || at >= text.size() || text[at] != '-') {
    return std::nullopt;
  }
  digit_run day = digits_from(text, ++at);
  if (day.size < 1 || day.size > 2) {
    return std::nullopt;
  }
  return date_fields{month.value, day.value, year.value};
}

// "6/1/94", "12/5/93", "6/1'94", "12/5/2003": one or two digits of the
// month, a separator, blanks, one or two digits of the day, a separator,
// blanks, two or four digits of the year, and no digit after them.
std::optional<date_fields> separator_form(std::string_view text) {
  std::size_t at = blanks_from(text, 0);
  digit_run month = digits_from(text, at);
  if (month.size == 4) {
    return iso_form(text, at);
  }
  at += month.size;
  if (month.size < 1 || month.size > 2 || at >= text.size() || !is_separator(text[at])) {
    return std::nullopt;
  }
  at = blanks_from(text, at + 1);
  digit_run day = digits_from(text, at);
  at += day.size;
  if (day.size < 1 || day.size > 2 || at >= text.size() || !is_separator(text[at])) {
    return std::nullopt;
  }
  at = blanks_from(text, at + 1);
  digit_run year = digits_from(text, at);
  if (year.size == 2) {
    return date_fields{month.value, day.value, widened_year(year.value)};
  }
  if (year.size == 4) {
    return date_fields{month.value, day.value, year.value};
  }
  return std::nullopt;
}

std::int32_t date_day_number(std::string_view text) {
  // A text of the separated form reads as its separators read it, whether
  // or not the fixed positions agree.
  std::optional<date_fields> fields = separator_form(text);
  if (!fields) {
    fields = fixed_fields(text);
  }
  return day_number(fields->month, fields->day, fields->year);
}

}  // namespace

date_reading read_date_fields(std::string_view text) {
  std::optional<date_fields> by_separators = separator_form(text);
  if (!by_separators) {
    return {fixed_fields(text), false};
  }
  // Where both readings agree the text reads, and keys, as it always has.
  return {*by_separators, !(fixed_fields(text) == *by_separators)};
}

char* put_iso_date(char* to, std::string_view text) {
  // The fields as day_span reads them; only a text that holds a month, a
  // day and a year gives a date.
  if (text.size() < 6) {
    return to;
  }
  date_fields fields = read_date_fields(text).fields;
  if (!is_calendar_date(fields)) {
    return to;
  }
  auto put_digits = [&to](std::int32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      to[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    to += count;
  };
  put_digits(fields.year, 4);
  *to++ = '-';
  put_digits(fields.month, 2);
  *to++ = '-';
  put_digits(fields.day, 2);
  return to;
}

// Both ends count, so two equal dates give 1. A span beyond 16 bits wraps: 40000 comes back as
// -25536.
std::int16_t day_span(std::string_view later, std::string_view earlier) {
  std::int32_t span = date_day_number(later) - date_day_number(earlier) + 1;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(span));
}

fixed_text<5> month_key(std::string_view text) {
  date_reading date = read_date_fields(text);
  if (date.by_separators) {
    // The month without padding and the two-digit year, as the 7- and
    // 8-character texts of an exporter that does not pad give them.
    char key[5];
    std::size_t size = 0;
    if (date.fields.month >= 10) {
      key[size++] = static_cast<char>('0' + date.fields.month / 10);
    }
    key[size++] = static_cast<char>('0' + date.fields.month % 10);
    key[size++] = '/';
    key[size++] = static_cast<char>('0' + date.fields.year / 10 % 10);
    key[size++] = static_cast<char>('0' + date.fields.year % 10);
    return fixed_text<5>({key, size});
  }
  century_reading reading = without_century(text);
  std::string_view reduced = reading.text.view();
  static constexpr std::size_t short_form[] = {1, 2, 6, 7};
  static constexpr std::size_t long_form[] = {1, 2, 3, 7, 8};
  char key[5];
  std::size_t size = 0;
  auto take = [&](std::size_t n) {
    if (auto c = char_at(reduced, n)) {
      key[size++] = *c;
    }
  };
  if (reduced.size() == 7) {
    for (std::size_t n : short_form) {
      take(n);
    }
  } else {
    for (std::size_t n : long_form) {
      take(n);
    }
  }
  return fixed_text<5>({key, size});
}

}  // namespace tolb

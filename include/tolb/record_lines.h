// SPDX-License-Identifier: MIT
// What each line of a record does to the record's fields, for the record
// builder (record_builder.h), whatever keeps the fields: copies of their
// own (qif_record) or views into the block (region_record). What a line
// gives beyond its record goes to `Sink`:
//   date_line(text)          the text of a "D" line
//   amount_line(debit, x)    the amount a "T" line adds to the totals
// No action looks at the last character of a line beyond dropping it, so a
// line may be handed in with its carriage return still in that place.
#pragma once

#include <string_view>

#include "tolb/amount_text.h"
#include "tolb/record_fields.h"
#include "tolb/text_search.h"

namespace tolb::record_lines {

// The memo text shown for a stopped payment begins here.
inline constexpr std::size_t k_stop_note_start = 17;
// A payee line is cut so that at most 25 characters are kept.
inline constexpr std::size_t k_payee_line_end = 26;

// The field text of a line: from `start` up to, not including, its last
// character (normally the line feed).
inline std::string_view field_text(std::string_view line, std::size_t start) {
  std::size_t end = line.empty() ? 0 : line.size() - 1;
  if (start >= end) {
    return {};
  }
  return {line.data() + start, end - start};
}

inline bool holds_at(std::string_view line, std::size_t position, char c) {
  return position < line.size() && line[position] == c;
}

template <class Sink, class Record>
void take_amount(Sink& sink, Record& record, std::string_view line) {
  bool debit = holds_at(line, 1, '-');
  record.amount_text.assign(field_text(line, debit ? 2 : 1));
  // An amount that reads as plain digits holds no comma to take out.
  std::optional<float> value = parse_plain_amount(record.amount_text.view());
  if (!value) {
    record.amount_text.remove_all(',');
    value = parse_amount(record.amount_text.view());
  }
  if (value) {
    record.amount = *value;
  }
  sink.amount_line(debit, record.amount);
  if (!debit) {
    record.amount = 0.0f;
    record.amount_text.assign(k_not_given);
  }
}

template <class Record>
void take_payee(Record& record, std::string_view line) {
  record.payee_whole.assign(field_text(line, 1));
  if (line.size() > k_payee_line_end + 1) {
    line = {line.data(), k_payee_line_end + 1};
  }
  record.payee.assign(field_text(line, 1));
}

template <class Record>
void take_address(Record& record, std::string_view line) {
  ++record.address_lines;
  // line_end greater than 2: the field holds at least two characters.
  if (line.size() > 3 && record.address_lines == 1) {
    record.address.assign(field_text(line, 1));
  }
}

template <class Record>
void take_memo(Record& record, std::string_view line) {
  if (!holds_text(line, "(Confirm:")) {
    return;
  }
  record.memo.assign(line);
  record.stop_note.assign(field_text(line, k_stop_note_start));
}

template <class Sink, class Record>
void act_on_line(Sink& sink, Record& record, std::string_view line) {
  switch (line.empty() ? '\0' : line[0]) {
    case 'D': {
      std::string_view date = field_text(line, 1);
      record.date.assign(date);
      sink.date_line(date);
      break;
    }
    case 'T':
      take_amount(sink, record, line);
      break;
    case 'C':
      if (holds_at(line, 1, 'X')) {
        record.cleared.assign("X");
      }
      break;
    case 'N':
      record.check_number.assign(field_text(line, 1));
      break;
    case 'P':
      take_payee(record, line);
      break;
    case 'A':
      take_address(record, line);
      break;
    case 'M':
      take_memo(record, line);
      break;
    default:
      break;
  }
}

}  // namespace tolb::record_lines

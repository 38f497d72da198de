// SPDX-License-Identifier: MIT
// The fields of a record, listed once: kept as copies of their own while
// the run reads a record line by line (qif_record), as views into the
// export where a block is taken apart ahead, and handed to the detail lines
// as plain views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolb/fixed_text.h"

namespace tolb {

// What a field holds when the record did not give it.
inline constexpr std::string_view k_not_given = "*****";

// Each text field as a Text of its capacity (the amount's as Amount); the
// detail lines take them cut to those sizes.
template <template <std::size_t> class Text, class Amount = Text<14>>
struct record_of {
  Text<14> date;
  Amount amount_text;
  Text<14> check_number;
  Text<25> payee;
  // The payee line's whole text, for the CSV file.
  Text<96> payee_whole;
  Text<49> address;
  Text<99> memo;
  Text<49> stop_note;
  Text<4> cleared;
  float amount = 0.0f;
};

template <std::size_t>
using any_length_view = std::string_view;

// What the detail lines take from a finished record.
using record_fields = record_of<any_length_view, std::string_view>;

// Calls visit(start, field...) for each text field, the same field of each
// of the records, with the text every record starts from.
template <class Visit, class... Records>
void for_each_field(Visit&& visit, Records&... records) {
  visit(k_not_given, records.date...);
  visit(k_not_given, records.amount_text...);
  visit(k_not_given, records.check_number...);
  visit(k_not_given, records.payee...);
  visit(k_not_given, records.payee_whole...);
  visit(k_not_given, records.address...);
  visit(k_not_given, records.memo...);
  visit(k_not_given, records.stop_note...);
  visit(std::string_view(" "), records.cleared...);
}

// Sets every field of a record to the text it starts from, the amount to 0.
template <class Record>
void start_fields(Record& record) {
  // Each field on its own: views are pairs of words, stored straight.
  for_each_field([](std::string_view start, auto& field) { field.assign(start); }, record);
  record.amount = 0.0f;
}

// The fields of a record that keeps each as a text of its own or as a view
// into the export (each with a view()).
template <class Record>
record_fields fields_of(const Record& record) {
  record_fields all;
  for_each_field([](std::string_view, std::string_view& to, const auto& from) { to = from.view(); },
                 all, record);
  all.amount = record.amount;
  return all;
}

// The captured fields of the transaction being read by the run itself,
// each a copy cut to its size.
struct qif_record : record_of<fixed_text> {
  std::int64_t address_lines = 0;

  qif_record() { start_fields(*this); }
  // Back to the values every record starts from, the amount included.
  void reset();
  record_fields fields() const { return fields_of(*this); }
};

inline void qif_record::reset() {
  // A copy of a record made once: a few wide moves, where the fields set
  // one by one each check their text against their own room.
  static const qif_record k_fresh;
  *this = k_fresh;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace tolb {

// What the detail lines take from a finished record: its fields as the
// record holds them, cut to their sizes.
struct record_fields {
  std::string_view date;
  std::string_view amount_text;
  std::string_view check_number;
  std::string_view payee;
  // The payee line's whole text, for the CSV file.
  std::string_view payee_whole;
  std::string_view address;
  std::string_view memo;
  std::string_view stop_note;
  std::string_view cleared;
  float amount = 0.0f;
};

// The fields of a record that keeps each as a text of its own or as a view
// into the export (each with a view()).
template <class Record>
record_fields fields_of(const Record& record) {
  record_fields all;
  all.date = record.date.view();
  all.amount_text = record.amount_text.view();
  all.check_number = record.check_number.view();
  all.payee = record.payee.view();
  all.payee_whole = record.payee_whole.view();
  all.address = record.address.view();
  all.memo = record.memo.view();
  all.stop_note = record.stop_note.view();
  all.cleared = record.cleared.view();
  all.amount = record.amount;
  return all;
}

}  // namespace tolb

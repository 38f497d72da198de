// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/record_book.h"

namespace tolb {
namespace {

bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool looks_like_xmit_data(std::string_view text) {
  if (text.size() < 20) {
    return false;
  }
  int slashes = 0;
  int dashes = 0;
  for (char c : text) {
    slashes += c == '/';
    dashes += c == '-';
  }
  return slashes >= 2 && dashes >= 2;
}

std::string_view rest_after_first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && !is_c_space(text[i])) {
    ++i;
  }
  while (i < text.size() && is_c_space(text[i])) {
    ++i;
  }
  return text.substr(i);
}

namespace {

qif_record fresh_record() {
  qif_record record;
  record.date.assign(k_empty_mark);
  record.amount_text.assign(k_empty_mark);
  record.check_number.assign(k_empty_mark);
  record.payee.assign(k_empty_mark);
  record.payee_whole.assign(k_empty_mark);
  record.address.assign(k_empty_mark);
  record.memo.assign(k_empty_mark);
  record.stop_note.assign(k_empty_mark);
  record.cleared.assign(" ");
  return record;
}

}  // namespace

void qif_record::reset() {
  // A copy of a record made once: a few wide moves, where the fields set
  // one by one each check their text against their own room.
  static const qif_record k_fresh = fresh_record();
  *this = k_fresh;
}

void end_of_record(run_state& run) {
  // A book of this one record: its payments, detail lines and their texts
  // at the most a record can have, and the words behind the texts that
  // their copies may read.
  constexpr std::size_t k_most_lines = 4;
  record_mark mark;
  payment_item payments[2];
  std::uint32_t line_ends[k_most_lines];
  char text[k_most_lines * k_detail_text_room + 16];
  month_run month;
  record_book_room room{&mark,        1,    payments,         2,      line_ends,
                        k_most_lines, text, sizeof text - 16, &month, 1};
  room.payee_key = run.ledger.key();
  // A record makes three CSV rows at the most.
  char csv[3 * k_csv_row_room];
  if (run.csv.is_open()) {
    room.csv_text = csv;
    room.csv_text_size = sizeof csv;
  }
  record_book_writer writer(room);
  writer.add(run.record.fields(), 0, 0);
  std::uint32_t no_lines = 0;
  apply_record_book(run, writer.book(), no_lines);
  run.record.reset();
}

}  // namespace tolb

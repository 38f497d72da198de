// SPDX-License-Identifier: MIT
// The end of a record read by the run itself: its book of one record,
// applied at once, and the record made fresh.
#include <array>
#include <optional>

#include "tolb/analysis.h"
#include "tolb/record_book.h"

namespace tolb {

void qif_record::reset() {
  // A copy of a record made once: a few wide moves, where the fields set
  // one by one each check their text against their own room.
  static const qif_record k_fresh;
  *this = k_fresh;
}

void end_of_record(analysis_state& run) {
  // A book of this one record: its payments, detail lines and their texts
  // at the most a record can have, and the words behind the texts that
  // their copies may read.
  constexpr std::size_t k_most_lines = 4;
  book_position position;
  payment_item payments[2];
  std::uint32_t line_ends[k_most_lines];
  char text[k_most_lines * k_detail_text_room + 16];
  month_run month;
  record_book_room room{&position,    1,    payments,         2,      line_ends,
                        k_most_lines, text, sizeof text - 16, &month, 1};
  room.payee_key = run.ledger.key();
  room.mark_words = run.marks.empty() ? nullptr : &run.marks;
  // A record makes three detail rows at the most.
  constexpr std::size_t k_most_rows = 3;
  char csv[k_most_rows * k_csv_row_room];
  if (run.csv.is_open()) {
    room.csv_text = csv;
    room.csv_text_size = sizeof csv;
  }
  std::optional<std::array<kept_row, k_most_rows>> rows;
  if (run.page_rows_wanted.load(std::memory_order_relaxed)) {
    rows.emplace();
    room.rows = rows->data();
    room.rows_size = rows->size();
  }
  record_book_writer writer(room);
  writer.add(run.record.fields(), 0, 0);
  std::uint32_t no_lines = 0;
  apply_record_book(run, writer.book(), no_lines);
  run.record.reset();
}

}  // namespace tolb

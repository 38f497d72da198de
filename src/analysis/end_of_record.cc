// SPDX-License-Identifier: MIT
// The end of a record read by the run itself: its book of one record, and
// the record made fresh.
#include "tolb/analysis.h"
#include "tolb/record_apply.h"
#include "tolb/record_book.h"

namespace tolb {

void qif_record::reset() {
  // A copy of a record made once: a few wide moves, where the fields set
  // one by one each check their text against their own room.
  static const qif_record k_fresh;
  *this = k_fresh;
}

record_book lone_record_book::make(const analysis_state& analysis) {
  record_book_room room{&m_position,  1,      m_payments,         2,        m_line_ends,
                        k_most_lines, m_text, sizeof m_text - 16, &m_month, 1};
  room.payee_key = analysis.ledger.key();
  room.mark_words = analysis.settings.marks.empty() ? nullptr : &analysis.settings.marks;
  if (analysis.report.csv.is_open()) {
    room.csv_text = m_csv;
    room.csv_text_size = sizeof m_csv;
  }
  if (analysis.report.page_rows_wanted.load(std::memory_order_relaxed)) {
    room.rows = m_rows;
    room.rows_size = k_most_rows;
  }
  record_book_writer writer(room);
  writer.add(analysis.record.fields(), 0, 0);
  return writer.book();
}

}  // namespace tolb

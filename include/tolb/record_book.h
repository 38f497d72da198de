// SPDX-License-Identifier: MIT
// Finished records in two halves. What follows from a record's own fields
// (its classes, the texts of its detail lines and CSV rows, its lead time,
// its payee's hash, and the subtotal block of a month that closes inside the
// book) is written into a record book; the book is then applied to the run,
// which counts and adds up, closes months, turns pages, hands figures on
// and counts payees in the order of the export. Writing a book needs
// nothing of the run, so workers make books ahead, away from it; a record
// the run reads itself goes through a book of one (lone_record_book). Also the
// rooms a book's texts are given, and the classes of a record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolb/analysis.h"
#include "tolb/csv_printer.h"
#include "tolb/fixed_text.h"
#include "tolb/payee_ledger.h"
#include "tolb/payment_marks.h"
#include "tolb/record_fields.h"
#include "tolb/report_printer.h"
#include "tolb/report_rows.h"

namespace tolb {

// A record counts progress on the console every this many records.
inline constexpr std::int64_t k_progress_every = 50;
// Each record of a book: its ends in the book's pieces, characters,
// payments, detail lines and stopped payments, counted from the book's
// start.
struct book_position {
  std::uint32_t lines_end = 0;
  std::uint32_t chars_end = 0;
  std::uint16_t payments_end = 0;
  std::uint16_t detail_lines_end = 0;
  std::uint16_t stopped_end = 0;
  std::uint16_t unused = 0;
  std::uint32_t csv_end = 0;  // in the book's CSV text
};

enum payment_kind : std::uint8_t {
  k_payment_sent = 1,
  k_payment_pending = 2,
  k_payment_has_xmit = 4,
};

// A payment that counts for its payee: a transmitted or a pending one.
struct payment_item {
  // The payee's hash under the ledger's key (hash_payee_name).
  std::uint64_t payee_hash = 0;
  float amount = 0.0f;
  std::int16_t lead_time = 0;  // with k_payment_has_xmit
  std::uint8_t kind = 0;
  std::uint8_t payee_size = 0;
  // The offset in the book's text where the payee is counted: behind the
  // first part of a transmitted payment's line, before a pending one's.
  std::uint32_t count_at = 0;
  char payee[25] = {};
};

// Records of one month in a row.
struct month_run {
  std::uint32_t first_record = 0;
  std::uint64_t month_key = 0;  // packed_month_key of their dates
  // The date text of the last of them, where the record kept it: the book
  // is applied while its records' texts are still there.
  std::string_view date;
  // The subtotal block of the month before, made already when that month
  // began in the same book (its payments all in it): at closing_at in the
  // book's month text, closing_size bytes; 0 when not made.
  std::uint32_t closing_at = 0;
  std::uint32_t closing_size = 0;
};

// A detail row kept in a book for the page, with its amount copied: the
// record's own text of it may not outlive the book's making. Its other
// texts point into the block the book was made of, or into the run's own
// record, which are there while the book is applied.
struct kept_row {
  detail_row row;
  char amount[14];
};

// A book's contents; the texts of the detail lines follow each other in
// `text`, line i ending at line_ends[i].
struct record_book {
  const book_position* positions = nullptr;
  std::uint32_t records = 0;
  const payment_item* payments = nullptr;
  const std::uint32_t* line_ends = nullptr;
  const char* text = nullptr;
  const month_run* months = nullptr;
  std::uint32_t month_count = 0;
  const char* month_text = nullptr;
  // The CSV rows of the payments, when the run writes a CSV file.
  const char* csv_text = nullptr;
  // The detail rows of the payments, in order, while the page wants them:
  // the rows up to a record's end number its payments_end and stopped_end.
  const kept_row* rows = nullptr;
};

// The room a book is written into. `text` has 16 readable bytes behind
// text_size, which the copies of the texts may read.
struct record_book_room {
  book_position* positions = nullptr;
  std::size_t positions_size = 0;
  payment_item* payments = nullptr;
  std::size_t payments_size = 0;
  std::uint32_t* line_ends = nullptr;
  std::size_t line_ends_size = 0;
  char* text = nullptr;
  std::size_t text_size = 0;
  month_run* months = nullptr;
  std::size_t months_size = 0;
  char* month_text = nullptr;
  std::size_t month_text_size = 0;
  // The fee plan of the run, for the subtotal blocks.
  bool extra_rate = false;
  // The key of the ledger's hash, for the payees' hashes.
  hash_key payee_key{};
  // The run's own marks of a transmitted payment; none when it has none.
  const payment_marks* mark_words = nullptr;
  // Room for the CSV rows of the payments; none when the run writes no CSV
  // file.
  char* csv_text = nullptr;
  std::size_t csv_text_size = 0;
  // Room for the detail rows of the payments; none when the page wants no
  // more of them.
  kept_row* rows = nullptr;
  std::size_t rows_size = 0;
  // The rooms were last read on another processor (a worker makes the book
  // that the run applied before it): their lines are asked for ahead of the
  // stores. Where the same processor read them, the hints only cost.
  bool remote = false;
};

class record_book_writer {
 public:
  explicit record_book_writer(const record_book_room& room)
      : m_room(room), m_wants_rows(room.csv_text != nullptr || room.rows != nullptr) {}

  // Adds the record that `lines` pieces of `chars` characters gave; false,
  // with nothing added, when it does not fit in the room left.
  bool add(const record_fields& record, std::uint32_t lines, std::uint32_t chars);
  record_book book() const;

 private:
  void add_position(std::uint32_t lines, std::uint32_t chars);
  // Whether the payments, lines and rows of a record of `classes` fit in
  // the room left. Most records are far from its end: the room is reckoned
  // for as many records at their largest as surely fit, and each record
  // only counts one of them off.
  bool has_room(std::uint8_t classes);
  std::uint32_t sure_to_fit() const;
  bool fits(std::uint8_t classes) const;
  // The rows of a record's payments, and one row, for the CSV file (at
  // `csv`, when it is written) and the page (when it wants them); they
  // return the CSV text's new end.
  char* hand_on_payment_rows(char* csv, const record_fields& record, std::uint8_t classes,
                             bool has_xmit, std::int16_t lead_time);
  char* hand_on_row(char* csv, const detail_row& row);

  record_book_room m_room;
  std::uint32_t m_records = 0;
  std::uint32_t m_payments = 0;
  std::uint32_t m_lines = 0;
  std::uint32_t m_text = 0;
  std::uint32_t m_months = 0;
  std::uint32_t m_month_text = 0;
  // The month at hand: the sum and count of its payments so far, in the
  // order the run adds them.
  float m_month_total = 0.0f;
  std::uint32_t m_month_count = 0;
  std::uint32_t m_stopped = 0;
  std::uint32_t m_lines_end = 0;
  std::uint32_t m_chars_end = 0;
  std::uint32_t m_csv = 0;
  std::uint32_t m_rows = 0;
  // Records at their largest that still surely fit (has_room).
  std::uint32_t m_sure_to_fit = 0;
  // The CSV file or the page wants the payments' rows.
  bool m_wants_rows;
};

// The classes the record falls in (transmitted, pending, stopped), as
// k_sent, k_pending and k_stopped bits; 0 for a plain record, which writes
// no detail line.
enum record_class : std::uint8_t {
  k_sent = 1,
  k_pending = 2,
  k_stopped = 4,
};
std::uint8_t record_classes(const record_fields& record);
// The same, a check number holding one of `marks` (when there are any)
// counted as one holding "E-PMT". A run without words of its own pays
// nothing for them but the test of the pointer.
inline std::uint8_t record_classes(const record_fields& record, const payment_marks* marks) {
  std::uint8_t classes = record_classes(record);
  if (marks != nullptr && (classes & k_sent) == 0 && marks->any_in(record.check_number)) {
    classes |= k_sent;
  }
  return classes;
}

// The book of the one record the run has read itself: its payments, detail
// lines and their texts at the most a record can have.
class lone_record_book {
 public:
  // With the payee key of the run's ledger, which the books hash under, and
  // whether the CSV file is written.
  lone_record_book(hash_key payee_key, bool csv_rows)
      : m_payee_key(payee_key), m_csv_rows(csv_rows) {}
  // The book of the run's own record, given by its fields, whose lines the
  // run has tested and counted.
  record_book make(const analysis_state& analysis, const record_fields& record);

 private:
  static constexpr std::size_t k_most_lines = 4;
  static constexpr std::size_t k_most_rows = 3;
  hash_key m_payee_key;
  bool m_csv_rows;
  book_position m_position;
  payment_item m_payments[2];
  std::uint32_t m_line_ends[k_most_lines];
  // The words behind the texts that their copies may read.
  char m_text[k_most_lines * k_detail_text_room + 16];
  month_run m_month;
  // A record makes three detail rows at the most.
  char m_csv[k_most_rows * k_csv_row_room];
  kept_row m_rows[k_most_rows];
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
// Finished records in two halves: what follows from their own fields (their
// classes, the texts of their detail lines, their lead times) is written
// into a record book, and the book is then applied to the run, which counts
// and adds up, closes months, turns pages and counts payees in the order of
// the export. Writing a book needs nothing of the run, so books can be made
// ahead, away from the run; applying them in order gives the same report as
// applying each record as it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolb/analysis.h"
#include "tolb/fixed_text.h"
#include "tolb/payee_ledger.h"
#include "tolb/payment_marks.h"
#include "tolb/record_fields.h"

namespace tolb {

// A record counts progress on the console every this many records.
inline constexpr std::int64_t k_progress_every = 50;
// The longest detail text: the widest fields and the fixed texts, CR LF
// included, stay well inside this. Each text is given this much room in a
// book and reserved in the report, so that the report is written out at the
// same points whatever the text.
inline constexpr std::size_t k_detail_text_room = 256;
// The longest CSV row: its fields at their longest with every byte three
// in UTF-8 (more than a quote doubled takes), the quotes, the "'" before a
// formula, the commas and the line end, stay inside this (about 690).
inline constexpr std::size_t k_csv_row_room = 768;

// Each record of a book: its ends in the book's pieces, characters,
// payments, detail lines and stopped payments, counted from the book's
// start.
struct record_mark {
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
  // The payee's hash under the ledger's key (payee_ledger::hash_name).
  std::uint64_t payee_hash = 0;
  float amount = 0.0f;
  std::int16_t lead_time = 0;  // with k_payment_has_xmit
  std::uint8_t kind = 0;
  std::uint8_t payee_size = 0;
  // The offset in the book's text where the payee is counted: behind the
  // first part of a transmitted payment's line, before a pending one's.
  std::uint32_t count_at = 0;
  char payee[25] = {};
  std::string_view payee_name() const { return {payee, payee_size}; }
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

// A book's contents; the texts of the detail lines follow each other in
// `text`, line i ending at line_ends[i].
struct record_book {
  const record_mark* marks = nullptr;
  std::uint32_t records = 0;
  const payment_item* payments = nullptr;
  const std::uint32_t* line_ends = nullptr;
  const char* text = nullptr;
  const month_run* months = nullptr;
  std::uint32_t month_count = 0;
  const char* month_text = nullptr;
  // The CSV rows of the payments, when the run writes a CSV file.
  const char* csv_text = nullptr;
};

// The room a book is written into. `text` has 16 readable bytes behind
// text_size, which the copies of the texts may read.
struct record_book_room {
  record_mark* marks = nullptr;
  std::size_t marks_size = 0;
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
  // The rooms were last read on another processor (a worker makes the book
  // that the run applied before it): their lines are asked for ahead of the
  // stores. Where the same processor read them, the hints only cost.
  bool remote = false;
};

class record_book_writer {
 public:
  explicit record_book_writer(const record_book_room& room) : m_room(room) {}

  // Adds the record that `lines` pieces of `chars` characters gave; false,
  // with nothing added, when it does not fit in the room left.
  bool add(const record_fields& record, std::uint32_t lines, std::uint32_t chars);
  record_book book() const;

 private:
  void add_mark(std::uint32_t lines, std::uint32_t chars);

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

}  // namespace tolb

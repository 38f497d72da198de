// SPDX-License-Identifier: MIT
// The books applied to the run in order, and how far they got: the
// analysis applies records until something is due that only the run can do
// (a key test, the progress figure, memory given back, a stop), returns
// why, and the run does it and calls again to go on from there.
#pragma once

#include <cstdint>

#include "tolb/analysis.h"
#include "tolb/record_book.h"

namespace tolb {

// The lines that may be read before the keyboard is looked at again: the
// key test renews it, each line read spends one.
struct line_budget {
  std::uint32_t left = 0;
};

// Why the application of a book came back.
enum class book_event : std::uint8_t {
  // Every record of the book is applied.
  done,
  // The record at hand has more lines than the budget has left: the run
  // tests the keys of its `lines` lines, as it would line by line.
  key_test_due,
  // The progress figure of the counts as they stand now is due.
  progress_due,
  // A new payee found no memory: the run gives back what its helpers hold
  // and says in book_place::memory_given whether they held any.
  payee_memory,
  // A payee found no memory even so: the memory stop.
  no_memory,
  // A write of an output failed and is latched: the run stops.
  output_failed,
};

struct book_return {
  book_event event = book_event::done;
  // For key_test_due: the lines to test.
  std::uint32_t lines = 0;
};

// How far the application of a book got. The analysis's own but for
// memory_given, which the run sets after book_event::payee_memory.
struct book_place {
  bool memory_given = false;

  // The steps of a record applied alone, in the order of the run's own
  // reading: its lines tested, its counts and month, its payments.
  enum class step : std::uint8_t { lines, counts, payments };
  // The steps of records taken together: their payees counted first, then
  // either all the rest and the progress figures due among them, or (a
  // payee found no memory) the records once more one by one up to it.
  enum class batch_step : std::uint8_t { none, payees, figures, replay };

  std::uint32_t record = 0;
  step record_at = step::lines;
  std::uint32_t next_month = 0;
  // The payment at hand; its count (and the detail text before its payee)
  // is done when its payee is due.
  std::uint32_t payment = 0;
  bool payee_due = false;
  bool memory_asked = false;

  batch_step batch = batch_step::none;
  std::uint32_t batch_first = 0;
  std::uint32_t batch_end = 0;
  // Payments before counted_until were counted in the batch; the one at
  // failing found no memory.
  std::uint32_t counted_until = 0;
  std::uint32_t failing = ~std::uint32_t{0};
  // The counts the batch's progress figures are made from.
  std::int64_t scanned_before = 0;
  std::int64_t chars_before = 0;
  std::uint32_t progress_at = 0;
};

// Applies the book's records from `place` on, as if each ended as its lines
// were read: the key test of every line, the characters counted before
// each record ends, its month, progress figure, detail lines and payees.
// Records between which nothing can happen but the counting (no month
// change, no key test, no write-out of the report) are taken together.
book_return apply_record_book(analysis_state& analysis, const record_book& book, book_place& place,
                              line_budget& budget);

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/page_control.h"
#include "tolb/payee_ledger.h"
#include "tolb/record_book.h"

namespace tolb {
namespace {

// Room for a page header, beyond any there is.
constexpr std::size_t k_header_room = 512;

book_position position_before(const record_book& book, std::uint32_t record) {
  return record == 0 ? book_position{} : book.positions[record - 1];
}

std::uint32_t line_start(const record_book& book, std::uint32_t line) {
  return line == 0 ? 0 : book.line_ends[line - 1];
}

void track_extremes(run_totals& totals, float amount) {
  if (amount > totals.elec_largest) {
    totals.elec_largest = amount;
  }
  if (amount < totals.elec_smallest) {
    totals.elec_smallest = amount;
  }
}

void count_lead_time(run_totals& totals, std::int16_t lead_time) {
  ++totals.lead_count;
  if (lead_time > totals.lead_max) {
    totals.lead_max = lead_time;
  }
  if (lead_time < totals.lead_min) {
    totals.lead_min = lead_time;
  }
  totals.lead_sum += lead_time;
}

// The counts and sums of one payment, but its payee.
void count_payment(run_totals& totals, const payment_item& payment) {
  if (payment.kind & k_payment_sent) {
    ++totals.sent_count;
    totals.sent_total += payment.amount;
    if (payment.kind & k_payment_has_xmit) {
      count_lead_time(totals, payment.lead_time);
    }
  } else {
    ++totals.pending_count;
    totals.pending_total += payment.amount;
  }
  ++totals.month_count;
  track_extremes(totals, payment.amount);
  totals.month_total += payment.amount;
}

void close_month_if_changed(analysis_state& run, const record_book& book, const month_run& month) {
  run_totals& totals = run.totals;
  // month_changed, with the short cut for the common date texts; the key of
  // the record before is kept beside its date. The label is wanted only by
  // the subtotal line; the last month's is made again by finish_totals.
  if (totals.records_scanned == 1) {
    run.previous_date.assign(month.date);
    run.previous_month_key = month.month_key;
  }
  if (month.closing_size > 0) {
    // Made ahead, with the very sum and count the run holds.
    write_month_total(run, {book.month_text + month.closing_at, month.closing_size});
    if (run.figures != nullptr) {
      char key[8];
      std::size_t size = quick_month_key(run.previous_date.view(), key);
      hand_on_month_total(run, {key, size}, totals.month_total, totals.month_count);
    }
    totals.month_total = 0.0f;
    totals.month_count = 0;
  } else if (month.month_key != run.previous_month_key) {
    // Room beyond the longest key, so that copying a key may move whole words.
    char previous_key[8];
    std::size_t previous_size = quick_month_key(run.previous_date.view(), previous_key);
    totals.month_label.assign({previous_key, previous_size});
    print_month_total(run, totals.month_label.view(), totals.month_total, totals.month_count);
    totals.month_total = 0.0f;
    totals.month_count = 0;
  }
  // Any date of the month serves: the label is made of the month key alone.
  run.previous_date.assign(month.date);
  run.previous_month_key = month.month_key;
}

// One detail text, copied sixteen bytes at a time, the last step reaching
// past its end: the room reserved is larger than any detail text, and the
// book's text has readable bytes behind it.
void write_detail_text(report_pages& pages, const char* text, std::size_t size) {
  if (char* to = pages.reserve(k_detail_text_room)) {
    for (std::size_t i = 0; i < size; i += 16) {
      std::memcpy(to + i, text + i, 16);
    }
    pages.commit(to + size);
  }
}

constexpr std::uint32_t k_no_payment = ~std::uint32_t{0};

// The CSV rows of the records after `before` through `last`, once their
// detail lines are in the report, so that the file holds whole rows
// whatever way the run ends; and their detail rows for the page.
void write_csv_rows(analysis_state& run, const record_book& book, const book_position& before,
                    const book_position& last) {
  if (book.csv_text != nullptr && last.csv_end > before.csv_end) {
    run.csv.write({book.csv_text + before.csv_end, last.csv_end - before.csv_end});
  }
  if (run.figures == nullptr) {
    return;
  }
  std::uint32_t first = before.payments_end + before.stopped_end;
  std::uint32_t end = last.payments_end + last.stopped_end;
  if (book.rows == nullptr) {
    if (end > first) {
      run.figures->rows_counted(end - first);
    }
    return;
  }
  bool wanted = true;
  for (std::uint32_t at = first; at < end; ++at) {
    wanted = run.figures->row(book.rows[at].row);
  }
  // Once the page has all the rows it shows, the books made from then on
  // need not make them for it.
  if (!wanted) {
    run.page_rows_wanted.store(false, std::memory_order_relaxed);
  }
}

// The lead times of payments `first` up to `end`, handed on to the run's
// other outputs.
void hand_on_lead_times(analysis_state& run, const record_book& book, std::uint32_t first,
                        std::uint32_t end) {
  if (run.figures == nullptr) {
    return;
  }
  for (std::uint32_t index = first; index < end; ++index) {
    const payment_item& payment = book.payments[index];
    if ((payment.kind & k_payment_sent) && (payment.kind & k_payment_has_xmit)) {
      run.figures->lead_time(payment.lead_time);
    }
  }
}

// How the payees of a book's payments are counted: payments before
// `counted_until` were counted already, and the one at `failing` found no
// memory.
struct payee_counting {
  std::uint32_t counted_until = 0;
  std::uint32_t failing = k_no_payment;
};

// Counts a payment for its payee, unless that was done already.
void count_payee(analysis_state& run, const payment_item& payment, std::uint32_t index,
                 const payee_counting& counting) {
  if (index < counting.counted_until) {
    return;
  }
  if (index == counting.failing) {
    run.calls.stop_no_memory();
  }
  if (!try_add_payee(run, payment.payee_name(), payment.payee_hash, payment.amount)) {
    run.calls.stop_no_memory();
  }
}

// Counts the payments `first` up to `end` for their payees, in order; the
// index of the payment whose payee found no memory, or k_no_payment.
std::uint32_t count_payees(analysis_state& run, const record_book& book, std::uint32_t first,
                           std::uint32_t end) {
  // A search waits on the slot and then on the node it names; the slot of
  // a payment some way ahead is asked for, and the node of one nearer,
  // whose slot has come in by then.
  constexpr std::uint32_t k_slot_ahead = 8;
  constexpr std::uint32_t k_node_ahead = 4;
  if (run.ledger.index_is_small()) {
    for (std::uint32_t index = first; index < end; ++index) {
      const payment_item& payment = book.payments[index];
      if (!try_add_payee(run, payment.payee_name(), payment.payee_hash, payment.amount)) {
        return index;
      }
    }
    return k_no_payment;
  }
  for (std::uint32_t index = first; index < end; ++index) {
    if (index + k_slot_ahead < end) {
      run.ledger.prefetch_slot(book.payments[index + k_slot_ahead].payee_hash);
    }
    if (index + k_node_ahead < end) {
      run.ledger.prefetch_node(book.payments[index + k_node_ahead].payee_hash);
    }
    const payment_item& payment = book.payments[index];
    if (!try_add_payee(run, payment.payee_name(), payment.payee_hash, payment.amount)) {
      return index;
    }
  }
  return k_no_payment;
}

// A record as it ends, step by step in the order of the run's own reading.
// `month` is the run of months it begins, if it begins one.
void apply_one_record(analysis_state& run, const record_book& book, std::uint32_t record,
                      std::uint32_t& quiet, const month_run* month,
                      const payee_counting& counting) {
  run_totals& totals = run.totals;
  report_pages& pages = run.pages;
  book_position before = position_before(book, record);
  const book_position& position = book.positions[record];
  run.calls.pass_lines(quiet, position.lines_end - before.lines_end);
  totals.chars_read += position.chars_end - before.chars_end;
  ++totals.records_scanned;
  if (month != nullptr) {
    close_month_if_changed(run, book, *month);
  }
  if (totals.records_scanned % k_progress_every == 0) {
    run.calls.show_progress();
  }
  std::uint32_t line = before.detail_lines_end;
  for (std::uint32_t index = before.payments_end; index < position.payments_end; ++index) {
    const payment_item& payment = book.payments[index];
    count_payment(totals, payment);
    std::uint32_t start = line_start(book, line);
    std::uint32_t end = book.line_ends[line];
    if (payment.kind & k_payment_sent) {
      // The line is written in two parts around the payee's count, whose
      // failure stops the run with the first part already in the report.
      write_detail_text(pages, book.text + start, payment.count_at - start);
      count_payee(run, payment, index, counting);
      write_detail_text(pages, book.text + payment.count_at, end - payment.count_at);
    } else {
      count_payee(run, payment, index, counting);
      write_detail_text(pages, book.text + start, end - start);
    }
    count_lines(run.pages, 1);
    ++line;
  }
  hand_on_lead_times(run, book, before.payments_end, position.payments_end);
  if (position.stopped_end != before.stopped_end) {
    ++totals.stopped_count;
    for (int part = 0; part < 2; ++part, ++line) {
      std::uint32_t start = line_start(book, line);
      write_detail_text(pages, book.text + start, book.line_ends[line] - start);
      count_lines(run.pages, 1);
    }
  }
  write_csv_rows(run, book, before, position);
}

// The detail lines from `first` up to `end`, copied in as few pieces as the
// page headers between them allow.
void write_detail_lines(analysis_state& run, const record_book& book, std::uint32_t first,
                        std::uint32_t end) {
  write_counted_lines(run.pages, book.text, book.line_ends, first, end, k_detail_text_room);
}

// The room in the report buffer that the records from `first` through
// `last` may need, page headers included, so that none of them could make
// the report be written out.
std::size_t room_needed(const record_book& book, std::uint32_t first, std::uint32_t last) {
  book_position before = position_before(book, first);
  const book_position& position = book.positions[last];
  std::uint32_t lines = position.detail_lines_end - before.detail_lines_end;
  std::size_t text =
      line_start(book, position.detail_lines_end) - line_start(book, before.detail_lines_end);
  std::size_t headers = lines / static_cast<std::uint32_t>(k_page_limit - k_header_lines) + 2;
  return text + headers * k_header_room + k_detail_text_room;
}

// The end of the records from `first` (before `limit`) that can be taken
// together: no key test due among their lines, and room for their texts.
std::uint32_t quiet_end(analysis_state& run, const record_book& book, std::uint32_t first,
                        std::uint32_t limit, std::uint32_t quiet) {
  book_position before = position_before(book, first);
  std::size_t room = run.pages.room_left();
  auto fits = [&](std::uint32_t last) {
    return book.positions[last].lines_end - before.lines_end <= quiet &&
           room_needed(book, first, last) <= room;
  };
  // Forward, not by halving: the positions were written by another processor,
  // and those read in order come in ahead of their use, as the records'
  // application reads them again right after.
  std::uint32_t end = first;
  while (end < limit && fits(end)) {
    ++end;
  }
  return end;
}

// Records from `first` up to `end` in which nothing can happen but their
// counting: the key tests of their lines all pass without a look, no month
// changes, and their texts fit in the report buffer. Only a payee without
// memory could stop the run in between, so the payees are counted first;
// when one of them finds no memory the records are applied again one by
// one, so that the run stops at the very payment. The progress figures come
// last, with the characters read up to their records.
void apply_quiet_records(analysis_state& run, const record_book& book, std::uint32_t first,
                         std::uint32_t end, std::uint32_t& quiet) {
  book_position before = position_before(book, first);
  const book_position& last = book.positions[end - 1];
  std::uint32_t failing = count_payees(run, book, before.payments_end, last.payments_end);
  if (failing != k_no_payment) {
    payee_counting replay{failing, failing};
    for (std::uint32_t record = first; record < end; ++record) {
      apply_one_record(run, book, record, quiet, nullptr, replay);
    }
    return;
  }
  run_totals& totals = run.totals;
  for (std::uint32_t index = before.payments_end; index < last.payments_end; ++index) {
    count_payment(totals, book.payments[index]);
  }
  hand_on_lead_times(run, book, before.payments_end, last.payments_end);
  totals.stopped_count += last.stopped_end - before.stopped_end;
  write_detail_lines(run, book, before.detail_lines_end, last.detail_lines_end);
  write_csv_rows(run, book, before, last);
  quiet -= last.lines_end - before.lines_end;
  std::int64_t scanned = totals.records_scanned;
  std::int64_t chars = totals.chars_read;
  std::uint32_t count = end - first;
  for (auto due = static_cast<std::uint32_t>(k_progress_every - scanned % k_progress_every);
       due <= count; due += static_cast<std::uint32_t>(k_progress_every)) {
    totals.records_scanned = scanned + due;
    totals.chars_read = chars + (book.positions[first + due - 1].chars_end - before.chars_end);
    run.calls.show_progress();
  }
  totals.records_scanned = scanned + count;
  totals.chars_read = chars + (last.chars_end - before.chars_end);
}

}  // namespace

void apply_record_book(analysis_state& run, const record_book& book, std::uint32_t& quiet) {
  const payee_counting counting;
  std::uint32_t next_month = 0;
  std::uint32_t record = 0;
  while (record < book.records) {
    const month_run* month = nullptr;
    if (next_month < book.month_count && book.months[next_month].first_record == record) {
      month = &book.months[next_month++];
    }
    if (month == nullptr) {
      std::uint32_t limit =
          next_month < book.month_count ? book.months[next_month].first_record : book.records;
      std::uint32_t end = quiet_end(run, book, record, limit, quiet);
      if (end > record) {
        apply_quiet_records(run, book, record, end, quiet);
        record = end;
        continue;
      }
    }
    apply_one_record(run, book, record, quiet, month, counting);
    ++record;
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/record_apply.h"

#include <algorithm>
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/payee_ledger.h"
#include "tolb/record_book.h"
#include "tolb/report_pages.h"

namespace tolb {
namespace {

// The payee a payment counts for, as its book copied it.
std::string_view payee_of(const payment_item& payment) {
  return {payment.payee, payment.payee_size};
}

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

void close_month_if_changed(tally& counts, report_pages& pages, report_figures* figures,
                            bool extra_rate, const record_book& book, const month_run& month) {
  run_totals& totals = counts.totals;
  // month_changed, with the short cut for the common date texts; the key of
  // the record before is kept beside its date. The label is wanted only by
  // the subtotal line; the last month's is made again by finish_totals.
  if (totals.records_scanned == 1) {
    counts.previous_date.assign(month.date);
    counts.previous_month_key = month.month_key;
  }
  if (month.closing_size > 0) {
    // Made ahead, with the very sum and count the run holds.
    write_month_total(pages, {book.month_text + month.closing_at, month.closing_size});
    if (figures != nullptr) {
      char key[8];
      std::size_t size = quick_month_key(counts.previous_date.view(), key);
      hand_on_month_total(figures, extra_rate, {key, size}, totals.month_total, totals.month_count);
    }
    totals.month_total = 0.0f;
    totals.month_count = 0;
  } else if (month.month_key != counts.previous_month_key) {
    // Room beyond the longest key, so that copying a key may move whole words.
    char previous_key[8];
    std::size_t previous_size = quick_month_key(counts.previous_date.view(), previous_key);
    totals.month_label.assign({previous_key, previous_size});
    print_month_total(pages, figures, extra_rate, totals.month_label.view(), totals.month_total,
                      totals.month_count);
    totals.month_total = 0.0f;
    totals.month_count = 0;
  }
  // Any date of the month serves: the label is made of the month key alone.
  counts.previous_date.assign(month.date);
  counts.previous_month_key = month.month_key;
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
void write_csv_rows(report_outputs& report, const record_book& book, const book_position& before,
                    const book_position& last) {
  if (book.csv_text != nullptr && last.csv_end > before.csv_end) {
    report.csv.write({book.csv_text + before.csv_end, last.csv_end - before.csv_end});
  }
  if (report.figures == nullptr) {
    return;
  }
  std::uint32_t first = before.payments_end + before.stopped_end;
  std::uint32_t end = last.payments_end + last.stopped_end;
  if (book.rows == nullptr) {
    if (end > first) {
      report.figures->rows_counted(end - first);
    }
    return;
  }
  bool wanted = true;
  for (std::uint32_t at = first; at < end; ++at) {
    wanted = report.figures->row(book.rows[at].row);
  }
  // Once the page has all the rows it shows, the books made from then on
  // need not make them for it.
  if (!wanted) {
    report.page_rows_wanted.store(false, std::memory_order_relaxed);
  }
}

// The lead times of payments `first` up to `end`, handed on to the run's
// other outputs.
void hand_on_lead_times(report_figures* figures, const record_book& book, std::uint32_t first,
                        std::uint32_t end) {
  if (figures == nullptr) {
    return;
  }
  for (std::uint32_t index = first; index < end; ++index) {
    const payment_item& payment = book.payments[index];
    if ((payment.kind & k_payment_sent) && (payment.kind & k_payment_has_xmit)) {
      figures->lead_time(payment.lead_time);
    }
  }
}

// The detail lines from `first` up to `end`, copied in as few pieces as the
// page headers between them allow.
void write_detail_lines(report_pages& pages, const record_book& book, std::uint32_t first,
                        std::uint32_t end) {
  write_counted_lines(pages, book.text, book.line_ends, first, end, k_detail_text_room);
}

// The room in the report buffer that `lines` detail lines of `text` bytes
// may need, page headers included, so that none of them could make the
// report be written out.
std::size_t room_needed(std::uint32_t lines, std::size_t text) {
  std::size_t headers = lines / static_cast<std::uint32_t>(k_page_limit - k_header_lines) + 2;
  return text + headers * k_header_room + k_detail_text_room;
}

// The end of the records from `first` (before `limit`) that can be taken
// together: no key test due among their lines, and room for their texts.
std::uint32_t quiet_end(const report_pages& pages, const record_book& book, std::uint32_t first,
                        std::uint32_t limit, std::uint32_t budget) {
  book_position before = position_before(book, first);
  std::uint32_t text_before = line_start(book, before.detail_lines_end);
  std::size_t room = pages.room_left();
  // Forward, not by halving: the positions were written by another processor,
  // and those read in order come in ahead of their use, as the records'
  // application reads them again right after. Most records write no detail
  // line, and their text ends where it began.
  std::uint32_t end = first;
  for (; end < limit; ++end) {
    const book_position& position = book.positions[end];
    if (position.lines_end - before.lines_end > budget) {
      break;
    }
    std::uint32_t lines = position.detail_lines_end - before.detail_lines_end;
    std::uint32_t text_end =
        lines == 0 ? text_before : book.line_ends[position.detail_lines_end - 1];
    if (room_needed(lines, text_end - text_before) > room) {
      break;
    }
  }
  return end;
}

// The application of one book from where it got to.
struct book_at {
  analysis_state& analysis;
  const record_book& book;
  book_place& place;
  line_budget& budget;
};

// Counts the payment at hand for its payee: skipped when the payees were
// counted ahead, once more after the run's helpers gave back what they held
// when a new payee found no memory. book_event::done when counted.
book_event count_payee_at_hand(book_at& at, const payment_item& payment) {
  book_place& place = at.place;
  if (place.payment < place.counted_until) {
    return book_event::done;
  }
  if (place.payment == place.failing) {
    return book_event::no_memory;
  }
  payee_ledger& ledger = at.analysis.ledger;
  if (place.memory_asked) {
    place.memory_asked = false;
    bool counted = place.memory_given &&
                   count_payee_again(ledger, payee_of(payment), payment.payee_hash, payment.amount);
    return counted ? book_event::done : book_event::no_memory;
  }
  switch (count_payee(ledger, at.analysis.sys.memory, payee_of(payment), payment.payee_hash,
                      payment.amount)) {
    case payee_outcome::counted:
      return book_event::done;
    case payee_outcome::wants_memory:
      place.memory_asked = true;
      return book_event::payee_memory;
    case payee_outcome::refused:
      break;
  }
  return book_event::no_memory;
}

// The record at hand as it ends, step by step in the order of the run's own
// reading, from the step it got to. `month` is the run of months it begins,
// if it begins one. book_event::done once the record is applied.
book_return apply_one_record(book_at& at, const month_run* month) {
  analysis_state& analysis = at.analysis;
  const record_book& book = at.book;
  book_place& place = at.place;
  run_totals& totals = analysis.tally.totals;
  report_outputs& report = analysis.report;
  report_pages& pages = report.pages;
  book_position before = position_before(book, place.record);
  const book_position& position = book.positions[place.record];
  if (place.record_at == book_place::step::lines) {
    std::uint32_t lines = position.lines_end - before.lines_end;
    place.record_at = book_place::step::counts;
    if (at.budget.left < lines) {
      return {book_event::key_test_due, lines};
    }
    at.budget.left -= lines;
  }
  if (place.record_at == book_place::step::counts) {
    totals.chars_read += position.chars_end - before.chars_end;
    ++totals.records_scanned;
    if (month != nullptr) {
      close_month_if_changed(analysis.tally, pages, report.figures, analysis.settings.extra_rate,
                             book, *month);
      ++place.next_month;
    }
    place.record_at = book_place::step::payments;
    place.payment = before.payments_end;
    if (totals.records_scanned % k_progress_every == 0) {
      return {book_event::progress_due};
    }
  }
  for (; place.payment < position.payments_end; ++place.payment) {
    const payment_item& payment = book.payments[place.payment];
    std::uint32_t line = before.detail_lines_end + (place.payment - before.payments_end);
    std::uint32_t start = line_start(book, line);
    std::uint32_t end = book.line_ends[line];
    bool sent = (payment.kind & k_payment_sent) != 0;
    if (!place.payee_due) {
      count_payment(totals, payment);
      // A transmitted payment's line is written in two parts around the
      // payee's count, whose failure stops the run with the first part
      // already in the report.
      if (sent) {
        write_detail_text(pages, book.text + start, payment.count_at - start);
      }
      place.payee_due = true;
    }
    if (book_event counted = count_payee_at_hand(at, payment); counted != book_event::done) {
      return {counted};
    }
    place.payee_due = false;
    if (sent) {
      write_detail_text(pages, book.text + payment.count_at, end - payment.count_at);
    } else {
      write_detail_text(pages, book.text + start, end - start);
    }
    count_lines(pages, 1);
  }
  hand_on_lead_times(report.figures, book, before.payments_end, position.payments_end);
  if (position.stopped_end != before.stopped_end) {
    ++totals.stopped_count;
    std::uint32_t line = before.detail_lines_end + (position.payments_end - before.payments_end);
    for (int part = 0; part < 2; ++part, ++line) {
      std::uint32_t start = line_start(book, line);
      write_detail_text(pages, book.text + start, book.line_ends[line] - start);
      count_lines(pages, 1);
    }
  }
  write_csv_rows(report, book, before, position);
  place.record_at = book_place::step::lines;
  ++place.record;
  return {book_event::done};
}

// Counts the payments of the batch for their payees, in order, from the one
// at hand; book_event::done when all are counted or one found no memory
// (place.failing).
book_event count_batch_payees(book_at& at, std::uint32_t end) {
  payee_ledger& ledger = at.analysis.ledger;
  memory_port& memory = at.analysis.sys.memory;
  const record_book& book = at.book;
  book_place& place = at.place;
  if (place.memory_asked) {
    place.memory_asked = false;
    const payment_item& payment = book.payments[place.payment];
    if (!place.memory_given ||
        !count_payee_again(ledger, payee_of(payment), payment.payee_hash, payment.amount)) {
      place.failing = place.payment;
      return book_event::done;
    }
    ++place.payment;
  }
  // A search waits on the slot and then on the node it names; the slot of
  // a payment some way ahead is asked for, and the node of one nearer,
  // whose slot has come in by then.
  constexpr std::uint32_t k_slot_ahead = 8;
  constexpr std::uint32_t k_node_ahead = 4;
  // The payment at hand is kept apart from the place, which the calls
  // below could change for all the compiler knows.
  std::uint32_t index = place.payment;
  payee_outcome outcome = payee_outcome::counted;
  // One payment counted: a payee seen before in one call, a new one added.
  auto count = [&ledger, &memory](const payment_item& payment) {
    if (ledger.count_known(payee_of(payment), payment.payee_hash, payment.amount)) {
      return payee_outcome::counted;
    }
    return count_new_payee(ledger, memory, payee_of(payment), payment.payee_hash, payment.amount);
  };
  // A small index stays in the cache, and its searches need no hints: its
  // loop is kept apart, without their tests.
  if (ledger.index_is_small()) {
    for (; index < end; ++index) {
      if ((outcome = count(book.payments[index])) != payee_outcome::counted) {
        break;
      }
    }
  } else {
    for (; index < end; ++index) {
      if (index + k_slot_ahead < end) {
        ledger.prefetch_slot(book.payments[index + k_slot_ahead].payee_hash);
      }
      if (index + k_node_ahead < end) {
        ledger.prefetch_node(book.payments[index + k_node_ahead].payee_hash);
      }
      if ((outcome = count(book.payments[index])) != payee_outcome::counted) {
        break;
      }
    }
  }
  place.payment = index;
  switch (outcome) {
    case payee_outcome::counted:
      break;
    case payee_outcome::wants_memory:
      place.memory_asked = true;
      return book_event::payee_memory;
    case payee_outcome::refused:
      place.failing = index;
      break;
  }
  return book_event::done;
}

// All but the payees and the progress figures of the batch's records, in
// which nothing can happen but their counting.
void apply_batch_figures(book_at& at) {
  report_outputs& report = at.analysis.report;
  const record_book& book = at.book;
  book_place& place = at.place;
  book_position before = position_before(book, place.batch_first);
  const book_position& last = book.positions[place.batch_end - 1];
  run_totals& totals = at.analysis.tally.totals;
  for (std::uint32_t index = before.payments_end; index < last.payments_end; ++index) {
    count_payment(totals, book.payments[index]);
  }
  hand_on_lead_times(report.figures, book, before.payments_end, last.payments_end);
  totals.stopped_count += last.stopped_end - before.stopped_end;
  write_detail_lines(report.pages, book, before.detail_lines_end, last.detail_lines_end);
  write_csv_rows(report, book, before, last);
  at.budget.left -= last.lines_end - before.lines_end;
  place.scanned_before = totals.records_scanned;
  place.chars_before = totals.chars_read;
  place.progress_at =
      static_cast<std::uint32_t>(k_progress_every - place.scanned_before % k_progress_every);
}

// Records from place.batch_first up to place.batch_end in which nothing can
// happen but their counting: the key tests of their lines all pass within
// the budget, no month changes, and their texts fit in the report buffer.
// Only a payee without memory could stop the run in between, so the payees
// are counted first; when one of them finds no memory the records are
// applied again one by one, so that the run stops at the very payment. The
// progress figures come last, with the characters read up to their
// records.
book_return apply_batch(book_at& at) {
  book_place& place = at.place;
  if (place.batch == book_place::batch_step::payees) {
    const book_position& last = at.book.positions[place.batch_end - 1];
    if (count_batch_payees(at, last.payments_end) == book_event::payee_memory) {
      return {book_event::payee_memory};
    }
    if (place.failing != k_no_payment) {
      place.batch = book_place::batch_step::replay;
      place.counted_until = place.failing;
    } else {
      apply_batch_figures(at);
      place.batch = book_place::batch_step::figures;
    }
  }
  if (place.batch == book_place::batch_step::replay) {
    while (place.record < place.batch_end) {
      book_return step = apply_one_record(at, nullptr);
      if (step.event != book_event::done) {
        return step;
      }
    }
    // The payee that found no memory stops the run before the batch's end.
    return {book_event::no_memory};
  }
  const record_book& book = at.book;
  book_position before = position_before(book, place.batch_first);
  run_totals& totals = at.analysis.tally.totals;
  std::uint32_t count = place.batch_end - place.batch_first;
  if (place.progress_at <= count) {
    std::uint32_t due = place.progress_at;
    place.progress_at += static_cast<std::uint32_t>(k_progress_every);
    totals.records_scanned = place.scanned_before + due;
    totals.chars_read = place.chars_before +
                        (book.positions[place.batch_first + due - 1].chars_end - before.chars_end);
    return {book_event::progress_due};
  }
  totals.records_scanned = place.scanned_before + count;
  totals.chars_read =
      place.chars_before + (book.positions[place.batch_end - 1].chars_end - before.chars_end);
  place.record = place.batch_end;
  place.batch = book_place::batch_step::none;
  return {book_event::done};
}

// The month run the record at hand begins, or null.
const month_run* month_at_hand(const record_book& book, const book_place& place) {
  if (place.next_month < book.month_count &&
      book.months[place.next_month].first_record == place.record) {
    return &book.months[place.next_month];
  }
  return nullptr;
}

}  // namespace

book_return apply_record_book(analysis_state& analysis, const record_book& book, book_place& place,
                              line_budget& budget) {
  book_at at{analysis, book, place, budget};
  for (;;) {
    if (place.batch != book_place::batch_step::none) {
      book_return step = apply_batch(at);
      if (step.event != book_event::done) {
        return step;
      }
      continue;
    }
    if (place.record == book.records) {
      return {book_event::done};
    }
    const month_run* month = month_at_hand(book, place);
    if (place.record_at == book_place::step::lines) {
      // Between records: a write that failed stops the run.
      if (analysis.report.pages.held()) {
        return {book_event::output_failed};
      }
      if (month == nullptr) {
        std::uint32_t limit = place.next_month < book.month_count
                                  ? book.months[place.next_month].first_record
                                  : book.records;
        std::uint32_t end =
            quiet_end(analysis.report.pages, book, place.record, limit, budget.left);
        if (end > place.record) {
          place.batch = book_place::batch_step::payees;
          place.batch_first = place.record;
          place.batch_end = end;
          place.payment = position_before(book, place.record).payments_end;
          continue;
        }
      }
    }
    book_return step = apply_one_record(at, month);
    if (step.event != book_event::done) {
      return step;
    }
  }
}

}  // namespace tolb

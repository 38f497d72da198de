// SPDX-License-Identifier: MIT
#include "tolb/record_book.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/csv_printer.h"
#include "tolb/dates.h"
#include "tolb/payee_ledger.h"
#include "tolb/report_printer.h"
#include "tolb/report_rows.h"
#include "tolb/text_search.h"

namespace tolb {
namespace {

// The confirmation number of transmission data: its first word, up to the
// white space that rest_after_first_word skips.
std::string_view first_word(std::string_view text) {
  return text.substr(0, text.find_first_of(" \t\n\v\f\r"));
}

void set_iso_date(iso_date_text& iso, std::string_view text) {
  iso.size = static_cast<std::uint8_t>(quick_iso_date(iso.text, text) - iso.text);
}

// The lead time of a transmitted payment: the days from the transmission
// date, taken from the address with its first word skipped and cut to 15
// characters, to the payment date, less one.
std::int16_t lead_time_of(const record_fields& record) {
  std::string_view xmit = rest_after_first_word(record.address).substr(0, 15);
  int span = quick_day_span(record.date, xmit);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(span - 1));
}

// A detail row with the texts every row takes from its record, its figures
// blank.
detail_row record_row(const record_fields& record) {
  detail_row row{};
  row.date = record.date;
  row.cleared = record.cleared;
  row.payee = record.payee;
  row.payee_whole = record.payee_whole;
  set_iso_date(row.iso_date, record.date);
  return row;
}

// The payment is made where it is kept, field by field: a whole copy of one
// just made elsewhere would read its parts back before their stores are
// done, and wait on each.
payment_item& put_payment(payment_item* payments, std::uint32_t at, const record_fields& record,
                          std::uint8_t kind, hash_key key) {
  payment_item& payment = payments[at];
  // A record's payee is never longer than the payment's room (a payee line
  // keeps 25 characters); cut to it here too, the copy below is seen to
  // stay inside the room by the compiler as well.
  std::string_view payee{record.payee.data(), std::min(record.payee.size(), sizeof payment.payee)};
  payment.payee_hash = hash_payee_name(payee, key);
  payment.amount = record.amount;
  payment.lead_time = 0;
  payment.kind = kind;
  payment.payee_size = static_cast<std::uint8_t>(payee.size());
  payment.count_at = 0;
  fixed_text_detail::copy_short<sizeof payment.payee>(payment.payee, payee.data(), payee.size());
  return payment;
}

// Asks for the cache line at `at` to be written soon. The rooms of a book
// were last read by the run applying the book before, on another
// processor, so each store into a line not yet had waits for the line to
// come over; asked for ahead, it comes while the records before are made.
// The address is reckoned as a number, as it may lie beyond the room: a
// hint never faults, wherever it points.
template <typename T>
void prefetch_for_write(const T* room, std::size_t ahead) {
  const void* at =
      reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(room) + ahead * sizeof(T));
  // On x86-64 the build lets this be the write hint (see src/CMakeLists.txt).
  __builtin_prefetch(at, 1);
}

// How far ahead of the stores into a book's rooms their lines are asked
// for: a few records' positions, a few payments, a few detail lines.
constexpr std::size_t k_positions_ahead = 16;
constexpr std::size_t k_payments_ahead = 4;
constexpr std::size_t k_text_ahead = 512;

// The marks of a check number ("E-PMT", "FIXED", ">>>>>") are all this
// long.
constexpr std::size_t k_mark_size = 5;

// The five bytes of a mark as one number, the first in the lowest place.
constexpr std::uint64_t mark_number(const char (&mark)[k_mark_size + 1]) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < k_mark_size; ++i) {
    number |= std::uint64_t{static_cast<unsigned char>(mark[i])} << (8 * i);
  }
  return number;
}
constexpr std::uint64_t k_sent_mark = mark_number("E-PMT");
constexpr std::uint64_t k_fixed_mark = mark_number("FIXED");
constexpr std::uint64_t k_pending_mark = mark_number(">>>>>");

// The same of the five bytes at `text`, in two loads.
std::uint64_t five_bytes_at(const char* text) {
  std::uint32_t head;
  std::memcpy(&head, text, sizeof head);
  if constexpr (std::endian::native == std::endian::big) {
    head = __builtin_bswap32(head);
  }
  return head | std::uint64_t{static_cast<unsigned char>(text[4])} << 32;
}

}  // namespace

std::uint8_t record_classes(const record_fields& record) {
  std::uint8_t classes = 0;
  std::string_view check_number = record.check_number;
  if (check_number.size() == k_mark_size) {
    // A check number of a mark's length holds one only as the whole of it:
    // compared whole, as most marked ones are the mark alone.
    std::uint64_t whole = five_bytes_at(check_number.data());
    if (whole == k_sent_mark || whole == k_fixed_mark) {
      classes |= k_sent;
    } else if (whole == k_pending_mark) {
      classes |= k_pending;
    }
  } else if (check_number.size() > k_mark_size) {
    if (holds_text(check_number, "E-PMT") || holds_text(check_number, "FIXED")) {
      classes |= k_sent;
    }
    if (holds_text(check_number, ">>>>>")) {
      classes |= k_pending;
    }
  }
  if (holds_text(record.memo, "(Confirm:")) {
    classes |= k_stopped;
  }
  return classes;
}

bool record_book_writer::add(const record_fields& record, std::uint32_t lines,
                             std::uint32_t chars) {
  if (m_room.remote) {
    prefetch_for_write(m_room.positions + m_records, k_positions_ahead);
    prefetch_for_write(m_room.payments + m_payments, k_payments_ahead);
    prefetch_for_write(m_room.text + m_text, k_text_ahead);
  }
  std::uint8_t classes = record_classes(record, m_room.mark_words);
  std::uint64_t month_key = packed_month_key(record.date);
  bool new_month = m_months == 0 || m_room.months[m_months - 1].month_key != month_key;
  // Most records are plain ones of the month at hand: a position is all they
  // add.
  if (classes == 0 && !new_month && m_records < m_room.positions_size) {
    m_room.months[m_months - 1].date = record.date;
    add_position(lines, chars);
    return true;
  }
  // The block closing the month before is made here when that month began
  // in this book, so that all its payments were added here too.
  bool close_month = new_month && m_months >= 2;
  if (m_records == m_room.positions_size ||
      (new_month &&
       (m_months == m_room.months_size ||
        (close_month && m_month_text + k_month_block_room > m_room.month_text_size))) ||
      !has_room(classes)) {
    return false;
  }
  if (new_month) {
    month_run& run = m_room.months[m_months++];
    run = month_run{};
    run.first_record = m_records;
    run.month_key = month_key;
    if (close_month) {
      const month_run& before = m_room.months[m_months - 2];
      // Room beyond the longest key, so that copying a key may move whole
      // words.
      char label[8];
      std::size_t label_size = quick_month_key(before.date, label);
      char* block = m_room.month_text + m_month_text;
      char* end = put_month_block(block, month_block_of({label, label_size}, m_month_total,
                                                        m_month_count, m_room.extra_rate));
      run.closing_at = m_month_text;
      run.closing_size = static_cast<std::uint32_t>(end - block);
      m_month_text += run.closing_size;
    }
    m_month_total = 0.0f;
    m_month_count = 0;
  }
  m_room.months[m_months - 1].date = record.date;

  char* const text = m_room.text;
  char* to = text + m_text;
  char* csv = m_room.csv_text != nullptr ? m_room.csv_text + m_csv : nullptr;
  auto end_line = [&] { m_room.line_ends[m_lines++] = static_cast<std::uint32_t>(to - text); };
  // The report's lines are laid out from the record's fields; the rows that
  // the CSV file and the page print are made after them, and only for those
  // outputs, as the payments are many.
  bool has_xmit = false;
  std::int16_t lead_time = 0;
  if (classes & k_sent) {
    payment_item& payment =
        put_payment(m_room.payments, m_payments++, record, k_payment_sent, m_room.payee_key);
    to = put_payment_line_start(to, record.date, record.amount_text, record.cleared, record.payee);
    payment.count_at = static_cast<std::uint32_t>(to - text);
    has_xmit = looks_like_xmit_data(record.address);
    if (has_xmit) {
      lead_time = lead_time_of(record);
      payment.kind |= k_payment_has_xmit;
      payment.lead_time = lead_time;
    }
    to = put_payment_line_rest(to, payment_class::transmitted, has_xmit, record.address, lead_time);
    end_line();
    m_month_total += payment.amount;
    ++m_month_count;
  }
  if (classes & k_pending) {
    payment_item& payment =
        put_payment(m_room.payments, m_payments++, record, k_payment_pending, m_room.payee_key);
    payment.count_at = static_cast<std::uint32_t>(to - text);
    to = put_payment_line_start(to, record.date, record.amount_text, record.cleared, record.payee);
    to = put_payment_line_rest(to, payment_class::pending, false, record.address, 0);
    end_line();
    m_month_total += payment.amount;
    ++m_month_count;
  }
  if (m_wants_rows && (classes & (k_sent | k_pending)) != 0) {
    csv = hand_on_payment_rows(csv, record, classes, has_xmit, lead_time);
  }
  if (classes & k_stopped) {
    // A stopped payment's lines are laid out from its row, made whether or
    // not another output wants it: such records are few.
    detail_row row = record_row(record);
    row.kind = payment_class::stopped;
    row.amount = "0.00";
    row.stop_note = record.stop_note;
    row.address = record.address;
    row.address_given = !holds_text(record.address, "*****");
    to = put_stop_line(to, row);
    end_line();
    to = put_stop_data_line(to, row);
    end_line();
    csv = hand_on_row(csv, row);
    ++m_stopped;
  }
  if (csv != nullptr) {
    m_csv = static_cast<std::uint32_t>(csv - m_room.csv_text);
  }
  m_text = static_cast<std::uint32_t>(to - text);
  add_position(lines, chars);
  return true;
}

bool record_book_writer::has_room(std::uint8_t classes) {
  if (m_sure_to_fit == 0) {
    m_sure_to_fit = sure_to_fit();
    if (m_sure_to_fit == 0) {
      return fits(classes);
    }
  }
  --m_sure_to_fit;
  return true;
}

// A record adds at most two payments (a transmitted and a pending one),
// four detail lines (theirs and the two of a stop) and three rows.
constexpr std::uint32_t k_most_payments = 2;
constexpr std::uint32_t k_most_detail_lines = 4;
constexpr std::uint32_t k_most_rows = 3;

std::uint32_t record_book_writer::sure_to_fit() const {
  std::size_t records = (m_room.payments_size - m_payments) / k_most_payments;
  records = std::min(records, (m_room.line_ends_size - m_lines) / k_most_detail_lines);
  records =
      std::min(records, (m_room.text_size - m_text) / (k_most_detail_lines * k_detail_text_room));
  if (m_room.csv_text != nullptr) {
    records = std::min(records, (m_room.csv_text_size - m_csv) / (k_most_rows * k_csv_row_room));
  }
  if (m_room.rows != nullptr) {
    records = std::min(records, (m_room.rows_size - m_rows) / k_most_rows);
  }
  return static_cast<std::uint32_t>(records);
}

bool record_book_writer::fits(std::uint8_t classes) const {
  std::uint32_t payments = ((classes & k_sent) ? 1 : 0) + ((classes & k_pending) ? 1 : 0);
  std::uint32_t detail_lines = payments + ((classes & k_stopped) ? 2 : 0);
  std::uint32_t rows = payments + ((classes & k_stopped) ? 1 : 0);
  std::uint32_t csv_rows = m_room.csv_text != nullptr ? rows : 0;
  std::uint32_t kept_rows = m_room.rows != nullptr ? rows : 0;
  return m_payments + payments <= m_room.payments_size &&
         m_lines + detail_lines <= m_room.line_ends_size &&
         m_text + detail_lines * k_detail_text_room <= m_room.text_size &&
         m_csv + csv_rows * k_csv_row_room <= m_room.csv_text_size &&
         m_rows + kept_rows <= m_room.rows_size;
}

char* record_book_writer::hand_on_row(char* csv, const detail_row& row) {
  if (csv != nullptr) {
    csv = put_csv_row(csv, row);
  }
  if (m_room.rows != nullptr) {
    kept_row& kept = m_room.rows[m_rows++];
    kept.row = row;
    fixed_text_detail::copy_short<sizeof kept.amount>(kept.amount, row.amount.data(),
                                                      row.amount.size());
    kept.row.amount = {kept.amount, row.amount.size()};
  }
  return csv;
}

char* record_book_writer::hand_on_payment_rows(char* csv, const record_fields& record,
                                               std::uint8_t classes, bool has_xmit,
                                               std::int16_t lead_time) {
  detail_row row = record_row(record);
  row.amount = record.amount_text;
  if (classes & k_sent) {
    row.kind = payment_class::transmitted;
    if (has_xmit) {
      row.has_xmit = true;
      row.lead_time = lead_time;
      row.address = record.address;
      row.confirmation = first_word(record.address);
      set_iso_date(row.transmitted_on, rest_after_first_word(record.address).substr(0, 15));
    }
    csv = hand_on_row(csv, row);
    row.has_xmit = false;
  }
  if (classes & k_pending) {
    row.kind = payment_class::pending;
    csv = hand_on_row(csv, row);
  }
  return csv;
}

void record_book_writer::add_position(std::uint32_t lines, std::uint32_t chars) {
  // The position is made from the counts and stored whole; a position kept and
  // read back whole right after its parts were stored would wait on them.
  m_lines_end += lines;
  m_chars_end += chars;
  book_position position;
  position.lines_end = m_lines_end;
  position.chars_end = m_chars_end;
  position.payments_end = static_cast<std::uint16_t>(m_payments);
  position.detail_lines_end = static_cast<std::uint16_t>(m_lines);
  position.stopped_end = static_cast<std::uint16_t>(m_stopped);
  position.csv_end = m_csv;
  m_room.positions[m_records++] = position;
}

record_book record_book_writer::book() const {
  record_book book;
  book.positions = m_room.positions;
  book.records = m_records;
  book.payments = m_room.payments;
  book.line_ends = m_room.line_ends;
  book.text = m_room.text;
  book.months = m_room.months;
  book.month_count = m_months;
  book.month_text = m_room.month_text;
  book.csv_text = m_room.csv_text;
  book.rows = m_room.rows;
  return book;
}

record_book lone_record_book::make(const analysis_state& analysis, const record_fields& record) {
  record_book_room room{&m_position,  1,      m_payments,         2,        m_line_ends,
                        k_most_lines, m_text, sizeof m_text - 16, &m_month, 1};
  room.payee_key = m_payee_key;
  room.mark_words = analysis.settings.marks.empty() ? nullptr : &analysis.settings.marks;
  if (m_csv_rows) {
    room.csv_text = m_csv;
    room.csv_text_size = sizeof m_csv;
  }
  if (analysis.report.page_rows_wanted.load(std::memory_order_relaxed)) {
    room.rows = m_rows;
    room.rows_size = k_most_rows;
  }
  record_book_writer writer(room);
  writer.add(record, 0, 0);
  return writer.book();
}

}  // namespace tolb

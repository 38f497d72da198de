// SPDX-License-Identifier: MIT
#include "tolb/record_book.h"

#include <cstdint>
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/payee_ledger.h"
#include "tolb/report_pages.h"
#include "tolb/text_search.h"
#include "tolb/utf8.h"

namespace tolb {
namespace {

constexpr std::string_view k_not_found = "<Not Found In Export File>";

// The fields of a detail line are put into the book's room, which is larger
// than any line by far.
constexpr field_room k_roomy = field_room::roomy;

// "\n%8s %9s%2s  %-27s  " with date, amount text, cleared status and payee.
char* put_detail_start(char* to, const record_fields& record, std::string_view amount_text) {
  to = put_line_feed(to);
  to = put_right<k_roomy>(to, record.date, 8);
  *to++ = ' ';
  to = put_right<k_roomy>(to, amount_text, 9);
  to = put_right<k_roomy>(to, record.cleared, 2);
  to[0] = ' ';
  to[1] = ' ';
  to = put_left<k_roomy>(to + 2, record.payee, 27);
  to[0] = ' ';
  to[1] = ' ';
  return to + 2;
}

// The bytes of a CSV field as UTF-8, its quotes doubled when it is quoted.
char* put_csv_bytes(char* to, std::string_view text, bool quoted) {
  while (!text.empty()) {
    auto byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80) {
      if (quoted && byte == '"') {
        *to++ = '"';
      }
      *to++ = static_cast<char>(byte);
      text.remove_prefix(1);
    } else if (std::size_t size = utf8_sequence(text); size != 0) {
      to = put_text(to, text.substr(0, size));
      text.remove_prefix(size);
    } else {
      to = put_utf8(to, cp1252_code(byte));
      text.remove_prefix(1);
    }
  }
  return to;
}

// A text that a spreadsheet would take for a formula.
bool starts_like_formula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                           text[0] == '\t' || text[0] == '\r');
}

// Which fields are texts a spreadsheet must not read as formulas.
enum class csv_field { figure, text };

// One field of a CSV row: quoted when it holds a comma, a quote or a line
// end, its quotes doubled; in UTF-8, so that one file never mixes two
// encodings; a text that begins like a formula behind a "'".
char* put_csv_field(char* to, std::string_view text, csv_field kind = csv_field::figure) {
  bool quoted = false;
  bool ascii = true;
  for (char c : text) {
    quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  bool guarded = kind == csv_field::text && starts_like_formula(text);
  if (!quoted && ascii && !guarded) {
    return put_text(to, text);
  }
  if (quoted) {
    *to++ = '"';
  }
  if (guarded) {
    *to++ = '\'';
  }
  to = put_csv_bytes(to, text, quoted);
  if (quoted) {
    *to++ = '"';
  }
  return to;
}

// The confirmation number of transmission data: its first word, up to the
// white space that rest_after_first_word skips.
std::string_view first_word(std::string_view text) {
  return text.substr(0, text.find_first_of(" \t\n\v\f\r"));
}

// What a CSV row takes beyond the record's own fields.
struct csv_row {
  std::string_view kind;
  std::string_view amount;
  bool xmit = false;
  std::int16_t lead_time = 0;
  bool stopped = false;
};

// A row of the CSV file for one detail line: class, date, amount, cleared,
// payee, confirmation, transmitted_on, lead_days, stop_note.
char* put_csv_row(char* to, const record_fields& record, const csv_row& row) {
  to = put_text(to, row.kind);
  *to++ = ',';
  to = quick_iso_date(to, record.date);
  *to++ = ',';
  to = put_csv_field(to, row.amount);
  *to++ = ',';
  if (record.cleared == "X") {
    *to++ = 'X';
  }
  *to++ = ',';
  to = put_csv_field(to, record.payee_whole, csv_field::text);
  *to++ = ',';
  if (row.xmit) {
    to = put_csv_field(to, first_word(record.address), csv_field::text);
    *to++ = ',';
    to = quick_iso_date(to, rest_after_first_word(record.address).substr(0, 15));
    *to++ = ',';
    to = put_int(to, row.lead_time, 0);
  } else {
    *to++ = ',';
    *to++ = ',';
  }
  *to++ = ',';
  if (row.stopped) {
    to = put_csv_field(to, record.stop_note, csv_field::text);
  }
  return put_line_feed(to);
}

// The lead time of a transmitted payment: the days from the transmission
// date, taken from the address with its first word skipped and cut to 15
// characters, to the payment date, less one.
std::int16_t lead_time_of(const record_fields& record) {
  std::string_view xmit = rest_after_first_word(record.address).substr(0, 15);
  int span = quick_day_span(record.date, xmit);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(span - 1));
}

// The payment is made where it is kept, field by field: a whole copy of one
// just made elsewhere would read its parts back before their stores are
// done, and wait on each.
payment_item& put_payment(payment_item* payments, std::uint32_t at, const record_fields& record,
                          std::uint8_t kind, hash_key key) {
  payment_item& payment = payments[at];
  std::string_view payee = record.payee;
  payment.payee_hash = payee_ledger::hash_name(payee, key);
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
#if defined(__x86_64__) && !defined(__PRFCHW__)
  // Every x86-64 processor runs this: those without the write hint take it
  // as a no-op.
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at, 1);
#endif
}

// How far ahead of the stores into a book's rooms their lines are asked
// for: a few records' positions, a few payments, a few detail lines.
constexpr std::size_t k_positions_ahead = 16;
constexpr std::size_t k_payments_ahead = 4;
constexpr std::size_t k_text_ahead = 512;

}  // namespace

std::uint8_t record_classes(const record_fields& record) {
  std::uint8_t classes = 0;
  std::string_view check_number = record.check_number;
  if (holds_text(check_number, "E-PMT") || holds_text(check_number, "FIXED")) {
    classes |= k_sent;
  }
  if (holds_text(check_number, ">>>>>")) {
    classes |= k_pending;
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
  std::uint32_t payments = ((classes & k_sent) ? 1 : 0) + ((classes & k_pending) ? 1 : 0);
  std::uint32_t detail_lines = payments + ((classes & k_stopped) ? 2 : 0);
  std::uint32_t csv_rows =
      m_room.csv_text != nullptr ? payments + ((classes & k_stopped) ? 1 : 0) : 0;
  // The block closing the month before is made here when that month began
  // in this book, so that all its payments were added here too.
  bool close_month = new_month && m_months >= 2;
  if (m_records == m_room.positions_size || m_payments + payments > m_room.payments_size ||
      m_lines + detail_lines > m_room.line_ends_size ||
      m_text + detail_lines * k_detail_text_room > m_room.text_size ||
      m_csv + csv_rows * k_csv_row_room > m_room.csv_text_size ||
      (new_month && m_months == m_room.months_size) ||
      (close_month && m_month_text + k_month_block_room > m_room.month_text_size)) {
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
      char* end = put_month_total(block, {label, label_size}, m_month_total, m_month_count,
                                  m_room.extra_rate);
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
  if (classes & k_sent) {
    payment_item& payment =
        put_payment(m_room.payments, m_payments++, record, k_payment_sent, m_room.payee_key);
    to = put_detail_start(to, record, record.amount_text);
    payment.count_at = static_cast<std::uint32_t>(to - text);
    csv_row row{"transmitted", record.amount_text};
    if (looks_like_xmit_data(record.address)) {
      payment.kind |= k_payment_has_xmit;
      payment.lead_time = lead_time_of(record);
      to = put_field<k_roomy>(to, record.address);
      *to++ = ' ';
      to = put_int(to, payment.lead_time, 4);
      row.xmit = true;
      row.lead_time = payment.lead_time;
    } else {
      to = put_text(to, k_not_found);
      *to++ = ' ';
    }
    end_line();
    if (csv != nullptr) {
      csv = put_csv_row(csv, record, row);
    }
    m_month_total += payment.amount;
    ++m_month_count;
  }
  if (classes & k_pending) {
    payment_item& payment =
        put_payment(m_room.payments, m_payments++, record, k_payment_pending, m_room.payee_key);
    payment.count_at = static_cast<std::uint32_t>(to - text);
    to = put_detail_start(to, record, record.amount_text);
    to = put_text(to, "<Not Transmitted>");
    end_line();
    if (csv != nullptr) {
      csv = put_csv_row(csv, record, {"pending", record.amount_text});
    }
    m_month_total += payment.amount;
    ++m_month_count;
  }
  if (classes & k_stopped) {
    to = put_detail_start(to, record, "0.00");
    to = put_text(to, record.stop_note);
    *to++ = ' ';
    to = put_text(to, "<No Date>");
    end_line();
    to = put_line_feed(to);
    to = put_right(to, "Data Prior To Stop Pymt  ==> ", 51);
    to = put_text(to, holds_text(record.address, "*****") ? k_not_found : record.address);
    end_line();
    if (csv != nullptr) {
      csv_row row{"stopped", "0.00"};
      row.stopped = true;
      csv = put_csv_row(csv, record, row);
    }
    ++m_stopped;
  }
  if (csv != nullptr) {
    m_csv = static_cast<std::uint32_t>(csv - m_room.csv_text);
  }
  m_text = static_cast<std::uint32_t>(to - text);
  add_position(lines, chars);
  return true;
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
  return book;
}

}  // namespace tolb

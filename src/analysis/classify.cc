// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/input.h"
#include "tolb/page_control.h"
#include "tolb/quick_dates.h"
#include "tolb/record_entry.h"

namespace tolb {
namespace {

// The case-sensitive search for a mark anywhere in a field. Fields are short
// and most searches fail at the first byte, so a plain loop beats a call of
// the library's search for every record.
template <std::size_t Size>
bool holds_mark(std::string_view text, const char (&mark)[Size]) {
  constexpr std::size_t k_mark_size = Size - 1;
  if (text.size() < k_mark_size) {
    return false;
  }
  for (std::size_t i = 0; i + k_mark_size <= text.size(); ++i) {
    if (text[i] == mark[0] && std::memcmp(text.data() + i, mark, k_mark_size) == 0) {
      return true;
    }
  }
  return false;
}

bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

void track_extremes(run_totals& totals, float amount) {
  if (amount > totals.elec_largest) {
    totals.elec_largest = amount;
  }
  if (amount < totals.elec_smallest) {
    totals.elec_smallest = amount;
  }
}

// The longest detail line: the widest fields and the fixed texts, CR LF
// included, stays well inside this.
constexpr std::size_t k_detail_room = 256;
constexpr std::string_view k_not_found = "<Not Found In Export File>";

// "\n%8s %9s%2s  %-27s  " with date, amount text, mark and payee.
char* put_detail_start(char* to, const qif_record& record, std::string_view amount_text) {
  to = put_line_feed(to);
  to = put_right(to, record.date.view(), 8);
  *to++ = ' ';
  to = put_right(to, amount_text, 9);
  to = put_right(to, record.cleared.view(), 2);
  to = put_text(to, "  ");
  to = put_left(to, record.payee.view(), 27);
  return put_text(to, "  ");
}

enum entry_flag : std::uint8_t {
  k_sent = 1,
  k_pending = 2,
  k_stopped = 4,
  k_has_xmit = 8,
};

// The detail texts of an entry, in the order they are written.
enum entry_text : std::size_t {
  k_sent_start,
  k_sent_end,
  k_pending_line,
  k_stop_line,
  k_stop_data,
  k_entry_texts,
};

// Every entry begins with its size in bytes, a multiple of 8, whose lowest
// bit tells a run of plain records from a single record.
constexpr std::uint32_t k_plain_run_bit = 1;

struct entry_head {
  std::uint32_t size_and_kind;
  std::uint32_t lines;
  std::uint32_t chars;
  std::uint8_t flags;
  std::uint8_t date_size;
  char date[14];
};

struct plain_run_head {
  std::uint32_t size_and_kind;
  std::uint32_t count;
  std::uint64_t month_key;
  std::uint8_t date_size;
  char date[14];
};

// Present when the record counts a payment (transmitted or pending).
struct entry_payment {
  std::uint64_t payee_hash;
  float amount;
  std::int16_t lead_time;
  std::uint8_t payee_size;
  char payee[25];
};

// Present when the record has any detail line.
struct entry_texts {
  std::uint16_t sizes[k_entry_texts];
};

constexpr std::size_t aligned(std::size_t size) {
  return (size + 7) & ~std::size_t{7};
}
constexpr std::size_t k_head_room = aligned(sizeof(entry_head));
constexpr std::size_t k_plain_run_room = aligned(sizeof(plain_run_head));
static_assert(k_plain_run_room + sizeof(record_extent) <= k_max_record_entry);

std::uint32_t entry_size(const char* entry) {
  std::uint32_t size_and_kind;
  std::memcpy(&size_and_kind, entry, sizeof size_and_kind);
  return size_and_kind & ~k_plain_run_bit;
}
constexpr std::size_t k_payment_room = aligned(sizeof(entry_payment));
constexpr std::size_t k_texts_room = sizeof(entry_texts);
static_assert(k_head_room + k_payment_room + k_texts_room + k_entry_texts * k_detail_room <=
              k_max_record_entry);

// The lead time of a transmitted payment: the days from the transmission
// date, taken from the address with its first word skipped and cut to 15
// characters, to the payment date, less one.
std::int16_t lead_time_of(const qif_record& record) {
  std::string_view xmit = rest_after_first_word(record.address.view()).substr(0, 15);
  int span = quick_day_span(record.date.view(), xmit);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(span - 1));
}

// Writes the detail texts of the record's classes behind `sizes`.
char* describe_texts(const qif_record& record, std::uint8_t flags, std::int16_t lead_time,
                     entry_texts& sizes, char* to) {
  char* text_start = to;
  auto close_text = [&](entry_text which) {
    sizes.sizes[which] = static_cast<std::uint16_t>(to - text_start);
    text_start = to;
  };
  for (std::uint16_t& size : sizes.sizes) {
    size = 0;
  }
  if (flags & k_sent) {
    to = put_detail_start(to, record, record.amount_text.view());
    close_text(k_sent_start);
    if (flags & k_has_xmit) {
      to = put_text(to, record.address.view());
      *to++ = ' ';
      to = put_int(to, lead_time, 4);
    } else {
      to = put_text(to, k_not_found);
      *to++ = ' ';
    }
    close_text(k_sent_end);
  }
  if (flags & k_pending) {
    to = put_detail_start(to, record, record.amount_text.view());
    to = put_text(to, "<Not Transmitted>");
    close_text(k_pending_line);
  }
  if (flags & k_stopped) {
    to = put_detail_start(to, record, "0.00");
    to = put_text(to, record.stop_note.view());
    *to++ = ' ';
    to = put_text(to, "<No Date>");
    close_text(k_stop_line);
    to = put_line_feed(to);
    to = put_right(to, "Data Prior To Stop Pymt  ==> ", 51);
    to = put_text(to,
                  holds_mark(record.address.view(), "*****") ? k_not_found : record.address.view());
    close_text(k_stop_data);
  }
  return to;
}

// Appends a detail text to the report, reserving as much room as any
// detail line may take, so that the report is written out at the same
// points whatever the line.
// The text is copied sixteen bytes at a time, the last step reaching past
// its end: the room reserved is larger than any detail text, and an entry is
// followed by at least k_max_record_entry readable bytes (the entry room of
// a block, or the buffer of end_of_record), so every byte read exists.
void write_detail_text(report_pages& pages, std::string_view text) {
  if (char* to = pages.reserve(k_detail_room)) {
    for (std::size_t i = 0; i < text.size(); i += 16) {
      std::memcpy(to + i, text.data() + i, 16);
    }
    pages.commit(to + text.size());
  }
}

void count_payment(run_totals& totals, const entry_payment& payment) {
  ++totals.month_count;
  track_extremes(totals, payment.amount);
  totals.month_total += payment.amount;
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

void close_month_if_changed(run_state& run, std::string_view date) {
  run_totals& totals = run.totals;
  // month_changed, with the short cut for the common date texts; the key of
  // the record before is kept beside its date. The label is wanted only by
  // the subtotal line; the last month's is made again by finish_totals.
  std::uint64_t month_key = packed_month_key(date);
  if (totals.records_scanned == 1) {
    run.previous_date.assign(date);
    run.previous_month_key = month_key;
  }
  if (month_key != run.previous_month_key) {
    // Room beyond the longest key, so that copying a key may move whole words.
    char previous_key[8];
    std::size_t previous_size = quick_month_key(run.previous_date.view(), previous_key);
    totals.month_label.assign({previous_key, previous_size});
    print_month_total(run, totals.month_label.view(), totals.month_total, totals.month_count);
    totals.month_total = 0.0f;
    totals.month_count = 0;
  }
  run.previous_date.assign(date);
  run.previous_month_key = month_key;
}

}  // namespace

char* describe_record(const qif_record& record, std::uint32_t lines, std::uint32_t chars,
                      char* to) {
  char* start = to;
  entry_head head{};
  head.lines = lines;
  head.chars = chars;
  head.flags = record_classes(record);
  if ((head.flags & k_sent) && looks_like_xmit_data(record.address.view())) {
    head.flags |= k_has_xmit;
  }
  std::string_view date = record.date.view();
  head.date_size = static_cast<std::uint8_t>(date.size());
  std::memcpy(head.date, date.data(), date.size());
  to += k_head_room;
  std::int16_t lead_time = 0;
  if (head.flags & (k_sent | k_pending)) {
    entry_payment payment{};
    std::string_view payee = record.payee.view();
    payment.payee_hash =
        record.payee_hash != 0 ? record.payee_hash : payee_ledger::hash_name(payee);
    payment.amount = record.amount;
    if (head.flags & k_has_xmit) {
      lead_time = lead_time_of(record);
    }
    payment.lead_time = lead_time;
    payment.payee_size = static_cast<std::uint8_t>(payee.size());
    std::memcpy(payment.payee, payee.data(), payee.size());
    std::memcpy(to, &payment, sizeof payment);
    to += k_payment_room;
  }
  if (head.flags & (k_sent | k_pending | k_stopped)) {
    entry_texts sizes;
    char* texts = to + k_texts_room;
    to = describe_texts(record, head.flags, lead_time, sizes, texts);
    std::memcpy(texts - k_texts_room, &sizes, sizeof sizes);
  }
  std::size_t size = aligned(static_cast<std::size_t>(to - start));
  head.size_and_kind = static_cast<std::uint32_t>(size);
  std::memcpy(start, &head, sizeof head);
  return start + size;
}

std::uint8_t record_classes(const qif_record& record) {
  std::uint8_t classes = 0;
  std::string_view check_number = record.check_number.view();
  if (holds_mark(check_number, "E-PMT") || holds_mark(check_number, "FIXED")) {
    classes |= k_sent;
  }
  if (holds_mark(check_number, ">>>>>")) {
    classes |= k_pending;
  }
  if (holds_mark(record.memo.view(), "(Confirm:")) {
    classes |= k_stopped;
  }
  return classes;
}

char* plain_run_writer::begin(char* to, std::uint64_t month_key) {
  m_start = to;
  m_count = 0;
  m_month_key = month_key;
  m_sums = {};
  return to + k_plain_run_room;
}

char* plain_run_writer::add(char* to, const qif_record& record, std::uint32_t lines,
                            std::uint32_t chars) {
  m_sums.lines += lines;
  m_sums.chars += chars;
  std::memcpy(to, &m_sums, sizeof m_sums);
  m_date.assign(record.date.view());
  ++m_count;
  return to + sizeof m_sums;
}

char* plain_run_writer::close(char* to) {
  if (m_start == nullptr) {
    return to;
  }
  plain_run_head head{};
  std::size_t size = aligned(static_cast<std::size_t>(to - m_start));
  head.size_and_kind = static_cast<std::uint32_t>(size) | k_plain_run_bit;
  head.count = m_count;
  head.month_key = m_month_key;
  head.date_size = static_cast<std::uint8_t>(m_date.size());
  std::memcpy(head.date, m_date.c_str(), m_date.size());
  std::memcpy(m_start, &head, sizeof head);
  char* end = m_start + size;
  m_start = nullptr;
  return end;
}

bool is_plain_run(const char* entry) {
  std::uint32_t size_and_kind;
  std::memcpy(&size_and_kind, entry, sizeof size_and_kind);
  return (size_and_kind & k_plain_run_bit) != 0;
}

plain_run read_plain_run(const char* entry) {
  plain_run_head head;
  std::memcpy(&head, entry, sizeof head);
  plain_run run;
  run.count = head.count;
  std::memcpy(run.date, head.date, sizeof head.date);
  run.date_size = head.date_size;
  run.sums = entry + k_plain_run_room;
  return run;
}

record_extent plain_run_through(const plain_run& run, std::uint32_t i) {
  record_extent sums;
  std::memcpy(&sums, run.sums + i * sizeof sums, sizeof sums);
  return sums;
}

void apply_plain_record(run_state& run, std::string_view date) {
  run_totals& totals = run.totals;
  ++totals.records_scanned;
  close_month_if_changed(run, date);
  if (totals.records_scanned % k_progress_every == 0) {
    show_progress(run);
  }
}

record_extent entry_extent(const char* entry) {
  entry_head head;
  std::memcpy(&head, entry, sizeof head);
  return {head.lines, head.chars};
}

const char* next_entry(const char* entry) {
  return entry + entry_size(entry);
}

std::uint64_t entry_payee_hash(const char* entry) {
  if (is_plain_run(entry)) {
    return 0;
  }
  entry_head head;
  std::memcpy(&head, entry, sizeof head);
  if (!(head.flags & (k_sent | k_pending))) {
    return 0;
  }
  entry_payment payment;
  std::memcpy(&payment, entry + k_head_room, sizeof payment);
  return payment.payee_hash;
}

const char* apply_record(run_state& run, const char* entry) {
  entry_head head;
  std::memcpy(&head, entry, sizeof head);
  run_totals& totals = run.totals;
  ++totals.records_scanned;
  close_month_if_changed(run, {head.date, head.date_size});
  if (totals.records_scanned % k_progress_every == 0) {
    show_progress(run);
  }
  if (!(head.flags & (k_sent | k_pending | k_stopped))) {
    return entry + head.size_and_kind;
  }
  const char* at = entry + k_head_room;
  entry_payment payment{};
  if (head.flags & (k_sent | k_pending)) {
    std::memcpy(&payment, at, sizeof payment);
    at += k_payment_room;
  }
  entry_texts sizes;
  std::memcpy(&sizes, at, sizeof sizes);
  const char* text = at + k_texts_room;
  auto next_text = [&text, &sizes](entry_text which) {
    std::string_view piece{text, sizes.sizes[which]};
    text += piece.size();
    return piece;
  };
  std::string_view payee{payment.payee, payment.payee_size};
  report_pages& pages = run.pages;
  if (head.flags & k_sent) {
    ++totals.sent_count;
    totals.sent_total += payment.amount;
    count_payment(totals, payment);
    if (head.flags & k_has_xmit) {
      count_lead_time(totals, payment.lead_time);
    }
    // The line is written in two parts around add_payee, whose failure stops
    // the run with the first part already in the report.
    write_detail_text(pages, next_text(k_sent_start));
    add_payee(run, payee, payment.payee_hash, payment.amount);
    write_detail_text(pages, next_text(k_sent_end));
    count_lines(run, 1);
  }
  if (head.flags & k_pending) {
    ++totals.pending_count;
    totals.pending_total += payment.amount;
    count_payment(totals, payment);
    add_payee(run, payee, payment.payee_hash, payment.amount);
    write_detail_text(pages, next_text(k_pending_line));
    count_lines(run, 1);
  }
  if (head.flags & k_stopped) {
    ++totals.stopped_count;
    write_detail_text(pages, next_text(k_stop_line));
    count_lines(run, 1);
    write_detail_text(pages, next_text(k_stop_data));
    count_lines(run, 1);
  }
  return entry + head.size_and_kind;
}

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

void qif_record::reset() {
  // Field by field: building a whole fresh record costs more than the rest
  // of a short record's work.
  date.assign(k_empty_mark);
  amount_text.assign(k_empty_mark);
  check_number.assign(k_empty_mark);
  payee.assign(k_empty_mark);
  address.assign(k_empty_mark);
  memo.assign(k_empty_mark);
  stop_note.assign(k_empty_mark);
  cleared.assign(" ");
  amount = 0.0f;
  address_lines = 0;
  payee_hash = 0;
}

void end_of_record(run_state& run) {
  // Room for the longest entry and the words behind it that the copy of its
  // last text may read.
  alignas(8) char entry[k_max_record_entry + 16];
  describe_record(run.record, 0, 0, entry);
  apply_record(run, entry);
  run.record.reset();
}

}  // namespace tolb

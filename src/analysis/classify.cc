// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/input.h"
#include "tolb/page_control.h"
#include "tolb/quick_dates.h"

namespace tolb {
namespace {

constexpr std::int64_t k_progress_every = 50;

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

void take_lead_time(run_state& run) {
  run_totals& totals = run.totals;
  ++totals.lead_count;
  // The address with its first word skipped, cut to 15 characters: what
  // skip_first_word leaves in a copy of it, taken straight from the address
  // so that no byte just stored is read back at once.
  std::string_view xmit = rest_after_first_word(run.record.address.view()).substr(0, 15);
  run.xmit_date.assign(xmit);
  int span = quick_day_span(run.record.date.view(), xmit);
  run.lead_time = static_cast<std::int16_t>(static_cast<std::uint16_t>(span - 1));
  if (run.lead_time > totals.lead_max) {
    totals.lead_max = run.lead_time;
  }
  if (run.lead_time < totals.lead_min) {
    totals.lead_min = run.lead_time;
  }
  totals.lead_sum += run.lead_time;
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

void record_transmitted(run_state& run) {
  qif_record& record = run.record;
  run_totals& totals = run.totals;
  ++totals.sent_count;
  ++totals.month_count;
  // The amount text is the very text that the amount line's parse read (a
  // deposit left "*****" and 0), so parsing it again would change nothing.
  track_extremes(totals, record.amount);
  totals.sent_total += record.amount;
  totals.month_total += record.amount;
  run.has_xmit_data = looks_like_xmit_data(record.address.view());
  if (run.has_xmit_data) {
    take_lead_time(run);
  }
  report_pages& pages = run.pages;
  // The line is written in two parts around add_payee, whose failure stops
  // the run with the first part already in the report.
  if (char* to = pages.reserve(k_detail_room)) {
    pages.commit(put_detail_start(to, record, record.amount_text.view()));
  }
  add_payee(run, record.payee.view(), record.payee_hash, record.amount);
  if (char* to = pages.reserve(k_detail_room)) {
    if (run.has_xmit_data) {
      to = put_text(to, record.address.view());
      *to++ = ' ';
      to = put_int(to, run.lead_time, 4);
    } else {
      to = put_text(to, k_not_found);
      *to++ = ' ';
    }
    pages.commit(to);
  }
  count_lines(run, 1);
}

void record_pending(run_state& run) {
  qif_record& record = run.record;
  run_totals& totals = run.totals;
  ++totals.pending_count;
  ++totals.month_count;
  // As for a transmitted payment, the amount already holds the parse of the
  // amount text.
  track_extremes(totals, record.amount);
  totals.pending_total += record.amount;
  totals.month_total += record.amount;
  add_payee(run, record.payee.view(), record.payee_hash, record.amount);
  report_pages& pages = run.pages;
  if (char* to = pages.reserve(k_detail_room)) {
    to = put_detail_start(to, record, record.amount_text.view());
    pages.commit(put_text(to, "<Not Transmitted>"));
  }
  count_lines(run, 1);
}

void record_stopped(run_state& run) {
  const qif_record& record = run.record;
  ++run.totals.stopped_count;
  report_pages& pages = run.pages;
  if (char* to = pages.reserve(k_detail_room)) {
    to = put_detail_start(to, record, "0.00");
    to = put_text(to, record.stop_note.view());
    *to++ = ' ';
    pages.commit(put_text(to, "<No Date>"));
  }
  count_lines(run, 1);
  if (char* to = pages.reserve(k_detail_room)) {
    to = put_line_feed(to);
    to = put_right(to, "Data Prior To Stop Pymt  ==> ", 51);
    pages.commit(put_text(
        to, holds_mark(record.address.view(), "*****") ? k_not_found : record.address.view()));
  }
  count_lines(run, 1);
}

}  // namespace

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
  run_totals& totals = run.totals;
  qif_record& record = run.record;
  ++totals.records_scanned;
  if (totals.records_scanned == 1) {
    run.previous_date.assign(record.date.view());
  }
  // month_changed, with the short cut for the common date texts. The label
  // is wanted only by the subtotal line; the last month's is made again by
  // finish_totals.
  if (packed_month_key(record.date.view()) != packed_month_key(run.previous_date.view())) {
    // Room beyond the longest key, so that copying a key may move whole words.
    char previous_key[8];
    std::size_t previous_size = quick_month_key(run.previous_date.view(), previous_key);
    totals.month_label.assign({previous_key, previous_size});
    print_month_total(run, totals.month_label.view(), totals.month_total, totals.month_count);
    totals.month_total = 0.0f;
    totals.month_count = 0;
  }
  run.previous_date.assign(record.date.view());
  if (totals.records_scanned % k_progress_every == 0) {
    show_progress(run);
  }
  std::string_view check_number = record.check_number.view();
  if (holds_mark(check_number, "E-PMT") || holds_mark(check_number, "FIXED")) {
    record_transmitted(run);
  }
  if (holds_mark(check_number, ">>>>>")) {
    record_pending(run);
  }
  if (holds_mark(record.memo.view(), "(Confirm:")) {
    record_stopped(run);
  }
  record.reset();
  run.has_xmit_data = false;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/input.h"
#include "tolb/page_control.h"

namespace tolb {
namespace {

constexpr std::int64_t k_progress_every = 50;

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void take_amount_again(qif_record& record) {
  if (std::optional<float> value = parse_amount(record.amount_text.view())) {
    record.amount = *value;
  }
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
  run.xmit_date.assign(run.record.address.view());
  skip_first_word(run.xmit_date);
  int span = day_span(run.record.date.view(), run.xmit_date.view());
  run.lead_time = static_cast<std::int16_t>(static_cast<std::uint16_t>(span - 1));
  if (run.lead_time > totals.lead_max) {
    totals.lead_max = run.lead_time;
  }
  if (run.lead_time < totals.lead_min) {
    totals.lead_min = run.lead_time;
  }
  totals.lead_sum += run.lead_time;
}

void print_detail_start(run_state& run, std::string_view amount_text) {
  const qif_record& record = run.record;
  run.pages.print("\n%8s %9.*s%2s  %-27s  ", record.date.c_str(),
                  static_cast<int>(amount_text.size()), amount_text.data(), record.cleared.c_str(),
                  record.payee.c_str());
}

void record_transmitted(run_state& run) {
  qif_record& record = run.record;
  run_totals& totals = run.totals;
  ++totals.sent_count;
  ++totals.month_count;
  take_amount_again(record);
  track_extremes(totals, record.amount);
  totals.sent_total += record.amount;
  totals.month_total += record.amount;
  run.has_xmit_data = looks_like_xmit_data(record.address.view());
  if (run.has_xmit_data) {
    take_lead_time(run);
  }
  print_detail_start(run, record.amount_text.view());
  add_payee(run, record.payee.view(), record.amount);
  if (run.has_xmit_data) {
    run.pages.print("%s %4d", record.address.c_str(), run.lead_time);
  } else {
    run.pages.print("%s ", "<Not Found In Export File>");
  }
  count_lines(run, 1);
}

void record_pending(run_state& run) {
  qif_record& record = run.record;
  run_totals& totals = run.totals;
  ++totals.pending_count;
  ++totals.month_count;
  take_amount_again(record);
  track_extremes(totals, record.amount);
  totals.pending_total += record.amount;
  totals.month_total += record.amount;
  add_payee(run, record.payee.view(), record.amount);
  print_detail_start(run, record.amount_text.view());
  run.pages.print("%s", "<Not Transmitted>");
  count_lines(run, 1);
}

void record_stopped(run_state& run) {
  const qif_record& record = run.record;
  ++run.totals.stopped_count;
  print_detail_start(run, "0.00");
  run.pages.print("%s %s", record.stop_note.c_str(), "<No Date>");
  count_lines(run, 1);
  run.pages.print("\n%51s%s", "Data Prior To Stop Pymt  ==> ",
                  record.address.contains(k_empty_mark) ? "<Not Found In Export File>"
                                                        : record.address.c_str());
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
  *this = qif_record{};
  memo.assign(k_empty_mark);
}

void end_of_record(run_state& run) {
  run_totals& totals = run.totals;
  qif_record& record = run.record;
  ++totals.records_scanned;
  if (totals.records_scanned == 1) {
    run.previous_date.assign(record.date.view());
  }
  if (month_changed(record.date.view(), run.previous_date.view(), totals.month_label)) {
    print_month_total(run, totals.month_label.view(), totals.month_total, totals.month_count);
    totals.month_total = 0.0f;
    totals.month_count = 0;
  }
  run.previous_date.assign(record.date.view());
  if (totals.records_scanned % k_progress_every == 0) {
    show_progress(run);
  }
  if (record.check_number.contains("E-PMT") || record.check_number.contains("FIXED")) {
    record_transmitted(run);
  }
  if (record.check_number.contains(">>>>>")) {
    record_pending(run);
  }
  if (record.memo.contains("(Confirm:")) {
    record_stopped(run);
  }
  record.reset();
  run.has_xmit_data = false;
}

}  // namespace tolb

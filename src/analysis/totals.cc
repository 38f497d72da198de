// SPDX-License-Identifier: MIT
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/fee_plan.h"
#include "tolb/page_control.h"
#include "tolb/report_printer.h"

namespace tolb {
namespace {

constexpr double k_percent = 100.0;

// Quotients are formed in extended precision and kept in single precision.
float extended_quotient(long double numerator, long double denominator) {
  return static_cast<float>(numerator / denominator);
}

void form_summary_figures(run_totals& totals) {
  totals.elec_count = totals.sent_count + totals.pending_count;
  totals.elec_total = totals.sent_total + totals.pending_total;
  if (totals.debit_count > 0) {
    totals.elec_share = static_cast<float>(static_cast<long double>(totals.elec_count) /
                                           static_cast<long double>(totals.debit_count) *
                                           static_cast<long double>(k_percent));
  }
  if (totals.lead_count > 0) {
    totals.lead_average = totals.lead_sum / totals.lead_count;
  }
  if (totals.elec_count > 0) {
    totals.elec_average =
        extended_quotient(totals.elec_total, static_cast<long double>(totals.elec_count));
  }
}

// The "E-PMT dollars represented" line divides by the debit total; without
// any debit dollars it shows 0.
long double dollar_share(const run_totals& totals) {
  if (totals.debit_total == 0.0f) {
    return 0.0L;
  }
  return static_cast<long double>(totals.elec_total) /
         static_cast<long double>(totals.debit_total) * static_cast<long double>(k_percent);
}

// The stopped payments' share of all electronic ones; 0 without any.
float stopped_share(const run_totals& totals) {
  if (totals.stopped_count == 0) {
    return 0.0f;
  }
  long double all =
      static_cast<long double>(totals.elec_count) + static_cast<long double>(totals.stopped_count);
  return static_cast<float>(static_cast<long double>(totals.stopped_count) / all *
                            static_cast<long double>(k_percent));
}

usage_notes notes_of(const run_totals& totals) {
  usage_notes notes;
  notes.records_scanned = totals.records_scanned;
  notes.credit_count = totals.credit_count;
  notes.credit_total = totals.credit_total;
  notes.debit_count = totals.debit_count;
  notes.debit_total = totals.debit_total;
  notes.payment_share = totals.elec_share;
  notes.dollar_share = dollar_share(totals);
  notes.any_payment = totals.elec_count > 0;
  notes.average = totals.elec_average;
  notes.smallest = totals.elec_smallest;
  notes.largest = totals.elec_largest;
  notes.any_lead_time = totals.lead_count > 0;
  notes.lead_average = totals.lead_average;
  notes.lead_min = totals.lead_min;
  notes.lead_max = totals.lead_max;
  notes.stopped_count = totals.stopped_count;
  notes.stopped_share = stopped_share(totals);
  return notes;
}

void hand_on_period(analysis_state& run) {
  report_period period;
  period.run_date = run.pages.run_date;
  period.first_date = run.first_date.view();
  period.last_date = run.last_date.view();
  char first_iso[10];
  char last_iso[10];
  if (run.first_date_taken) {
    period.first_iso = {first_iso, put_iso_date(first_iso, period.first_date)};
    period.last_iso = {last_iso, put_iso_date(last_iso, period.last_date)};
  }
  period.day_count = run.pages.summary_days;
  period.extra_rate = run.extra_rate;
  period.rates_stale = fee_rates_stale(run);
  period.marks = &run.marks;
  run.figures->begin_listing(run.totals, period);
}

}  // namespace

bool fee_rates_stale(const analysis_state& run) {
  return day_span(run.pages.today_text.view(), k_rates_date) > k_rates_age_limit;
}

void close_last_month(analysis_state& run) {
  run_totals& totals = run.totals;
  if (totals.records_scanned > 0) {
    totals.month_label.assign(month_key(run.previous_date.view()).view());
  }
  print_month_total(run, totals.month_label.view(), totals.month_total, totals.month_count);
}

void begin_summary(analysis_state& run) {
  run.pages.summary_mode = true;
  run.pages.period_first = run.first_date;
  run.pages.period_last = run.last_date;
  // Without any date line there is no period to count.
  run.pages.summary_days =
      run.first_date_taken ? day_span(run.last_date.view(), run.first_date.view()) : 0;
  count_lines(run.pages, 99);
  form_summary_figures(run.totals);
  if (run.figures != nullptr) {
    hand_on_period(run);
  }
}

void end_summary(analysis_state& run) {
  print_usage_notes(run);
  if (run.figures != nullptr) {
    run.figures->finish();
  }
}

void print_usage_notes(analysis_state& run) {
  usage_notes notes = notes_of(run.totals);
  print_usage_notes(run.pages, notes);
  if (run.figures != nullptr) {
    run.figures->notes(notes);
  }
}

}  // namespace tolb

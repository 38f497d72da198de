// SPDX-License-Identifier: MIT
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/fee_plan.h"
#include "tolb/report_pages.h"
#include "tolb/report_printer.h"

namespace tolb {
namespace {

// Turns the run's tallied totals into closing figures and hands them to the printed pages and,
// when report.figures is not null, to that receiver too. begin_summary stores the derived shares
// and averages in counts.totals, and end_summary later builds the notes from those same fields, so
// begin_summary has to run first. close_last_month stands apart and prints the month total held in
// the run totals. Each division here is reached only after its divisor or its numerator has been
// tested against zero.
constexpr double k_percent = 100.0;

// Quotients are formed in extended precision and kept in single precision.
float extended_quotient(long double numerator, long double denominator) {
  return static_cast<float>(numerator / denominator);
}

void form_summary_figures(run_totals& totals) {
  // The sums come first because the share and the average below are both formed from them.
  totals.elec_count = totals.sent_count + totals.pending_count;
  totals.elec_total = totals.sent_total + totals.pending_total;
  // With 30 payments among 120 debits the share is 30 / 120 * 100 = 25. Without debits elec_share
  // keeps the value it already had.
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
  // Stopped payments are not part of elec_count, so they are added to form the whole: 2 stopped
  // beside 6 others give 2 / 8 * 100 = 25.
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

// Needs report.figures to be non-null, summary_days already set on the pages and the derived
// totals already formed; begin_summary sees to all three.
void hand_on_period(const tally& counts, report_outputs& report,
                    const analysis_settings& settings) {
  report_period period;
  period.run_date = report.pages.run_date;
  period.first_date = counts.first_date.view();
  period.last_date = counts.last_date.view();
  // Ten characters just fit a date such as 2024-01-31 with no terminator, so the length has to
  // come from put_iso_date. The arrays last only until this function returns.
  char first_iso[10];
  char last_iso[10];
  if (counts.first_date_taken) {
    period.first_iso = {first_iso, put_iso_date(first_iso, period.first_date)};
    period.last_iso = {last_iso, put_iso_date(last_iso, period.last_date)};
  }
  period.day_count = report.pages.summary_days;
  period.extra_rate = settings.extra_rate;
  period.rates_stale = fee_rates_stale(report.pages);
  period.marks = &settings.marks;
  report.figures->begin_listing(counts.totals, period);
}

}  // namespace

bool fee_rates_stale(const report_pages& pages) {
  // The comparison is strict: rates exactly k_rates_age_limit days old still count as current.
  return day_span(pages.today_text.view(), k_rates_date) > k_rates_age_limit;
}

void close_last_month(tally& counts, report_outputs& report, bool extra_rate) {
  run_totals& totals = counts.totals;
  // Without any record there is no previous date to name a month by, so the label stays as it was.
  if (totals.records_scanned > 0) {
    totals.month_label.assign(month_key(counts.previous_date.view()).view());
  }
  print_month_total(report.pages, report.figures, extra_rate, totals.month_label.view(),
                    totals.month_total, totals.month_count);
}

void begin_summary(tally& counts, report_outputs& report, const analysis_settings& settings) {
  report_pages& pages = report.pages;
  pages.summary_mode = true;
  pages.period_first = counts.first_date;
  pages.period_last = counts.last_date;
  // Without any date line there is no period to count.
  pages.summary_days =
      counts.first_date_taken ? day_span(counts.last_date.view(), counts.first_date.view()) : 0;
  // Comes after the summary mode and the period are set, so the pages already hold both if this
  // call acts on them.
  count_lines(pages, 99);
  form_summary_figures(counts.totals);
  if (report.figures != nullptr) {
    hand_on_period(counts, report, settings);
  }
}

void end_summary(const tally& counts, report_outputs& report) {
  // The notes must reach report.figures before finish closes it.
  print_usage_notes(counts, report);
  if (report.figures != nullptr) {
    report.figures->finish();
  }
}

void print_usage_notes(const tally& counts, report_outputs& report) {
  usage_notes notes = notes_of(counts.totals);
  // This is the overload taking pages and notes, not a recursion. Both receivers get the same
  // notes object, so their figures cannot differ.
  print_usage_notes(report.pages, notes);
  if (report.figures != nullptr) {
    report.figures->notes(notes);
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The figures of the report, handed on by the places that write its lines,
// so that another output (the web page) shows the very same figures: the
// same rounding, the same fee plan, the same order, the same cut names.
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/payment_marks.h"
#include "tolb/platform.h"

namespace tolb {

struct run_totals;

// The date of the run, what the heading of the summary pages shows, and
// the fee plan.
struct report_period {
  civil_date run_date;
  std::string_view first_date;
  std::string_view last_date;
  // The same dates as YYYY-MM-DD; empty where the text gives no date.
  std::string_view first_iso;
  std::string_view last_iso;
  int day_count = 0;
  bool extra_rate = false;
  // The console shows its caution that the fee rates may be out of date.
  bool rates_stale = false;
  // The words given to mark a transmitted payment besides "E-PMT".
  const payment_marks* marks = nullptr;
};

class report_figures {
 public:
  virtual ~report_figures() = default;
  // A month's subtotal block, as the report has just written it.
  virtual void month(std::string_view label, float total, std::int64_t count, float fee,
                     float cost_per_payment) = 0;
  // The lead time of a transmitted payment with transmission data.
  virtual void lead_time(std::int16_t days) = 0;
  // `rows` detail lines in their CSV form, whole rows with CR LF ends, or
  // only counted (no text) once no more are wanted; false from then on.
  virtual bool detail_rows(std::string_view text, std::uint32_t rows) = 0;
  // The data has ended and the summary figures are formed; the listing
  // follows.
  virtual void begin_listing(const run_totals& totals, const report_period& period) = 0;
  // One line of the listing, in the listing's order.
  virtual void payee(std::string_view name, std::int64_t pymts, float amount) = 0;
  // The listing's totals line.
  virtual void end_listing(std::int64_t payees, std::int64_t payments, float total) = 0;
  // The usage notes; the stopped share counts only with stopped payments.
  virtual void usage_notes(const run_totals& totals, long double dollar_share,
                           float stopped_share) = 0;
  // The report is written to its end: the output may say that it is whole.
  virtual void finish() = 0;
};

}  // namespace tolb

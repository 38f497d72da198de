// SPDX-License-Identifier: MIT
// The figures of the report, handed on by the places that write its lines,
// so that another output (the web page) shows the very same figures: the
// same rounding, the same fee plan, the same order, the same cut names.
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/payment_marks.h"
#include "tolb/platform.h"
#include "tolb/report_rows.h"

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
  virtual void month(const month_block& block) = 0;
  // The lead time of a transmitted payment with transmission data.
  virtual void lead_time(std::int16_t days) = 0;
  // A detail row, in the report's order; false once no more are wanted.
  virtual bool row(const detail_row& row) = 0;
  // `count` detail rows made without their values, as none are wanted.
  virtual void rows_counted(std::uint32_t count) = 0;
  // The data has ended and the summary figures are formed; the listing
  // follows.
  virtual void begin_listing(const run_totals& totals, const report_period& period) = 0;
  // One line of the listing, in the listing's order.
  virtual void payee(const listing_line& line) = 0;
  // The listing's totals line.
  virtual void end_listing(const listing_totals& totals) = 0;
  virtual void notes(const usage_notes& notes) = 0;
  // The report is written to its end: the output may say that it is whole.
  virtual void finish() = 0;
};

}  // namespace tolb

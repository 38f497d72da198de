// SPDX-License-Identifier: MIT
// The tally of a run: its counts and sums, the period its date lines gave
// and the month at hand. The analysis alone writes it; the run hands it
// what it reads itself through the functions below and reads it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolb/fixed_text.h"
#include "tolb/run_totals.h"

namespace tolb {

struct tally {
  run_totals totals;

  // Report period, as the date lines gave it.
  fixed_text<14> first_date;
  fixed_text<14> last_date;
  bool first_date_taken = false;

  // The date of the record before, for the month change, and its
  // packed_month_key.
  fixed_text<15> previous_date;
  std::uint64_t previous_month_key = 0;
};

// The amount that one "T" line adds to the credit or the debit total.
struct region_amount {
  float amount = 0.0f;
  std::uint32_t debit = 0;
};

// A date line of the export: the first gives the report period its start,
// the last its end.
inline void take_date(tally& counts, std::string_view date) {
  if (!counts.first_date_taken) {
    counts.first_date.assign(date);
    counts.first_date_taken = true;
  }
  counts.last_date.assign(date);
}

// One "T" line's amount, to the credit or the debit figures.
inline void count_amount(tally& counts, bool debit, float amount) {
  run_totals& totals = counts.totals;
  if (debit) {
    ++totals.debit_count;
    totals.debit_total += amount;
  } else {
    ++totals.credit_count;
    totals.credit_total += amount;
  }
}

// The amounts of a region's "T" lines, added in their order.
inline void add_region_amounts(tally& counts, const region_amount* amounts, std::size_t count) {
  // The sums in order, kept in registers rather than in the tally's memory,
  // where every addition would wait on the store of the one before.
  run_totals& totals = counts.totals;
  float credit_total = totals.credit_total;
  float debit_total = totals.debit_total;
  std::int64_t debits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const region_amount& amount = amounts[i];
    if (amount.debit != 0) {
      debit_total += amount.amount;
      ++debits;
    } else {
      credit_total += amount.amount;
    }
  }
  totals.credit_total = credit_total;
  totals.debit_total = debit_total;
  totals.debit_count += debits;
  totals.credit_count += static_cast<std::int64_t>(count) - debits;
}

// The characters of lines read outside any book: the header, a record's
// lines the run read itself.
inline void count_chars(tally& counts, std::int64_t chars) {
  counts.totals.chars_read += chars;
}

// The length of the export, which the progress figure is a share of.
void set_input_length(tally& counts, std::int64_t length);

}  // namespace tolb

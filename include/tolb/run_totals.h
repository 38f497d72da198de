// SPDX-License-Identifier: MIT
// The counts and sums of one run, which the analysis keeps and the report
// and the web page show.
#pragma once

#include <cstdint>

#include "tolb/fixed_text.h"

namespace tolb {

// Every count and sum of one run. Counts that grow with the input are 64-bit;
// amounts are single precision, as positive dollars.
struct run_totals {
  std::int64_t records_scanned = 0;
  std::int64_t chars_read = 0;
  std::int64_t input_length = 0;
  std::int64_t credit_count = 0;
  float credit_total = 0.0f;
  std::int64_t debit_count = 0;
  float debit_total = 0.0f;
  std::int64_t sent_count = 0;
  float sent_total = 0.0f;
  std::int64_t pending_count = 0;
  float pending_total = 0.0f;
  std::int64_t month_count = 0;
  float month_total = 0.0f;
  fixed_text<15> month_label;
  float elec_largest = 0.0f;
  float elec_smallest = 1000000.0f;
  std::int64_t lead_sum = 0;
  std::int64_t lead_count = 0;
  std::int16_t lead_min = 10000;
  std::int16_t lead_max = 0;
  std::int64_t stopped_count = 0;
  std::int64_t elec_count = 0;
  float elec_total = 0.0f;
  float elec_share = 0.0f;
  float elec_average = 0.0f;
  std::int64_t lead_average = 0;
};

}  // namespace tolb

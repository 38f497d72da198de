// SPDX-License-Identifier: MIT
// The service fee plans that the monthly subtotals estimate, each figure
// written here once: the subtotal blocks reckon with them, and the web page
// tells the plan with the same figures.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolb {

// A plan charges its base fee for a month's first payments, and a surcharge
// for each started group of payments beyond them.
struct fee_plan {
  std::string_view name;
  float base_fee = 0.0f;
};

inline constexpr fee_plan k_standard_plan{"Standard", 9.95f};
// The higher plan, which /x selects.
inline constexpr fee_plan k_extra_plan{"CheckFree 'Extra'", 12.95f};
inline constexpr std::int64_t k_payments_covered = 20;
inline constexpr std::int64_t k_surcharge_group = 10;
inline constexpr double k_group_surcharge = 3.5;

constexpr const fee_plan& fee_plan_of(bool extra_rate) {
  return extra_rate ? k_extra_plan : k_standard_plan;
}

// The rates date from this day (a date text as the export writes one); a
// year later they may be out of date.
inline constexpr std::string_view k_rates_date = " 1/01/93";
inline constexpr std::int16_t k_rates_age_limit = 365;

}  // namespace tolb

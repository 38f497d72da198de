// SPDX-License-Identifier: MIT
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/fee_plan.h"
#include "tolb/report_pages.h"
#include "tolb/report_printer.h"

namespace tolb {

// Prices a month from its payment count, and the functions below put that price into a block of
// figures that goes to the report pages, to the figures object, or to both.
month_fee monthly_fee(std::int64_t count, bool extra_rate) {
  float base = fee_plan_of(extra_rate).base_fee;
  std::int64_t over = count - k_payments_covered;
  if (over < 0) {
    over = 0;
  }
  // A begun group costs as much as a full one: one payment past the covered count already makes
  // one group, and an exact multiple adds none.
  std::int64_t groups = over / k_surcharge_group + (over % k_surcharge_group != 0 ? 1 : 0);
  float surcharge = static_cast<float>(static_cast<double>(groups) * k_group_surcharge);
  month_fee result;
  result.fee = base + surcharge;
  // A count of zero skips the division, yet the base fee is still charged.
  if (count > 0) {
    result.cost_per_payment = result.fee / static_cast<float>(count);
  }
  return result;
}

month_block month_block_of(std::string_view label, float total, std::int64_t count,
                           bool extra_rate) {
  month_fee fee = monthly_fee(count, extra_rate);
  return {label, total, count, fee.fee, fee.cost_per_payment};
}

void print_month_total(report_pages& pages, report_figures* figures, bool extra_rate,
                       std::string_view label, float total, std::int64_t count) {
  month_block block = month_block_of(label, total, count, extra_rate);
  if (char* to = pages.reserve(k_month_block_room)) {
    pages.commit(put_month_block(to, block));
  }
  // The four lines count towards the page even when reserve gave no room and nothing was written.
  count_lines(pages, 4);
  if (figures != nullptr) {
    figures->month(block);
  }
}

// Passes on the figures alone, leaving the pages and their line count untouched.
void hand_on_month_total(report_figures* figures, bool extra_rate, std::string_view label,
                         float total, std::int64_t count) {
  if (figures != nullptr) {
    figures->month(month_block_of(label, total, count, extra_rate));
  }
}

// Copies a block already made as text, which must fit in k_month_block_room; no figures are handed
// on here.
void write_month_total(report_pages& pages, std::string_view block) {
  if (char* to = pages.reserve(k_month_block_room)) {
    std::memcpy(to, block.data(), block.size());
    pages.commit(to + block.size());
  }
  count_lines(pages, 4);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <cinttypes>
#include <cstring>

#include "tolb/analysis.h"
#include "tolb/fee_plan.h"
#include "tolb/page_control.h"

namespace tolb {
namespace {

constexpr std::string_view k_rule =
    "-------------------------------------------------------------------------------";

}  // namespace

month_fee monthly_fee(std::int64_t count, bool extra_rate) {
  float base = fee_plan_of(extra_rate).base_fee;
  std::int64_t over = count - k_payments_covered;
  if (over < 0) {
    over = 0;
  }
  std::int64_t groups = over / k_surcharge_group + (over % k_surcharge_group != 0 ? 1 : 0);
  float surcharge = static_cast<float>(static_cast<double>(groups) * k_group_surcharge);
  month_fee result;
  result.fee = base + surcharge;
  if (count > 0) {
    result.cost_per_payment = result.fee / static_cast<float>(count);
  }
  return result;
}

char* put_month_total(char* to, std::string_view label, float total, std::int64_t count,
                      bool extra_rate) {
  month_fee fee = monthly_fee(count, extra_rate);
  // A block per month, so built in place rather than through printf:
  // "\n%s", then "\n%5s   $%9.2f    %s %3d      %s $%6.2f      %s $%4.2f",
  // "\n%s" and "\n".
  to = put_line_feed(to);
  to = put_text(to, k_rule);
  to = put_line_feed(to);
  to = put_right(to, label, 5);
  to = put_text(to, "   $");
  to = put_fixed2(to, static_cast<double>(total), 9);
  to = put_text(to, "    Pymts: ");
  to = put_int(to, count, 3);
  to = put_text(to, "      Fee: $");
  to = put_fixed2(to, static_cast<double>(fee.fee), 6);
  to = put_text(to, "      Per Pymt Cost: $");
  to = put_fixed2(to, static_cast<double>(fee.cost_per_payment), 4);
  to = put_line_feed(to);
  to = put_text(to, k_rule);
  return put_line_feed(to);
}

void print_month_total(analysis_state& run, std::string_view label, float total,
                       std::int64_t count) {
  report_pages& pages = run.pages;
  if (char* to = pages.reserve(k_month_block_room)) {
    pages.commit(put_month_total(to, label, total, count, run.extra_rate));
  }
  count_lines(run.pages, 4);
  hand_on_month_total(run, label, total, count);
}

void hand_on_month_total(analysis_state& run, std::string_view label, float total,
                         std::int64_t count) {
  if (run.figures != nullptr) {
    month_fee fee = monthly_fee(count, run.extra_rate);
    run.figures->month(label, total, count, fee.fee, fee.cost_per_payment);
  }
}

void write_month_total(analysis_state& run, std::string_view block) {
  report_pages& pages = run.pages;
  if (char* to = pages.reserve(k_month_block_room)) {
    std::memcpy(to, block.data(), block.size());
    pages.commit(to + block.size());
  }
  count_lines(run.pages, 4);
}

}  // namespace tolb

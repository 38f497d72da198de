// SPDX-License-Identifier: MIT
#include <cinttypes>

#include "tolb/analysis.h"
#include "tolb/page_control.h"

namespace tolb {
namespace {

constexpr float k_base_fee = 9.95f;
constexpr float k_extra_base_fee = 12.95f;
constexpr std::int64_t k_payments_covered = 20;
constexpr std::int64_t k_block_size = 10;
constexpr double k_block_surcharge = 3.5;
constexpr const char* k_rule =
    "-------------------------------------------------------------------------------";

}  // namespace

month_fee monthly_fee(std::int64_t count, bool extra_rate) {
  float base = extra_rate ? k_extra_base_fee : k_base_fee;
  std::int64_t over = count - k_payments_covered;
  if (over < 0) {
    over = 0;
  }
  std::int64_t blocks = over / k_block_size + (over % k_block_size != 0 ? 1 : 0);
  float surcharge = static_cast<float>(static_cast<double>(blocks) * k_block_surcharge);
  month_fee result;
  result.fee = base + surcharge;
  if (count > 0) {
    result.cost_per_payment = result.fee / static_cast<float>(count);
  }
  return result;
}

void print_month_total(run_state& run, std::string_view label, float total, std::int64_t count) {
  month_fee fee = monthly_fee(count, run.extra_rate);
  std::string label_text(label);
  run.pages.print("\n%s", k_rule);
  run.pages.print("\n%5s   $%9.2f    %s %3" PRId64 "      %s $%6.2f      %s $%4.2f",
                  label_text.c_str(), static_cast<double>(total), "Pymts:", count, "Fee:",
                  static_cast<double>(fee.fee), "Per Pymt Cost:",
                  static_cast<double>(fee.cost_per_payment));
  run.pages.print("\n%s", k_rule);
  run.pages.write("\n");
  count_lines(run, 4);
}

}  // namespace tolb

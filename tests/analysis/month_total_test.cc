// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/report_run.h"
#include "tolb/analysis.h"

namespace tolb {
namespace {

// Checks the monthly fee as bare figures and then as the subtotal printed in the report. The first
// test calls monthly_fee alone; the second prints three subtotals to a report on the fake platform
// and compares the stored bytes, so it depends on the same fee steps.
struct fee_case {
  std::int64_t count;
  bool extra_rate;
  const char* fee;
  const char* cost;
};

TEST(monthly_fee, both_plans) {
  // The counts stand on both sides of each step: up to 20 payments cost the base fee, and each
  // further ten begun adds 3.50, so 21 gives 13.45 and 31 gives 16.95. The extra rate adds 3.00.
  // No payments give a cost of 0.00, not a division by zero.
  const fee_case cases[] = {
      {0, false, "9.95", "0.00"},   {1, false, "9.95", "9.95"},   {20, false, "9.95", "0.50"},
      {21, false, "13.45", "0.64"}, {30, false, "13.45", "0.45"}, {31, false, "16.95", "0.55"},
      {41, false, "20.45", "0.50"}, {0, true, "12.95", "0.00"},   {1, true, "12.95", "12.95"},
      {20, true, "12.95", "0.65"},  {21, true, "16.45", "0.78"},  {30, true, "16.45", "0.55"},
      {31, true, "19.95", "0.64"},  {41, true, "23.45", "0.57"},  {51, false, "23.95", "0.47"},
  };
  for (const fee_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.extra_rate ? " extra" : ""));
    month_fee fee = monthly_fee(c.count, c.extra_rate);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(fee.fee));
    EXPECT_STREQ(text, c.fee);
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(fee.cost_per_payment));
    EXPECT_STREQ(text, c.cost);
  }
}

std::string subtotal_lines(const std::string& figures) {
  const std::string rule(79, '-');
  return "\n" + rule + "\n" + figures + "\n" + rule + "\n";
}

TEST(print_month_total, worked_figures_line) {
  testing::fake_platform fake;
  analysis_state run(fake.services);
  report_pages& pages = run.report.pages;
  pages.attach(fake.files.open_report("r").file);
  print_month_total(pages, nullptr, false, " 1/93", 1234.5f, 25);
  // The label without its blank must print like the padded one, set right in five places.
  print_month_total(pages, nullptr, false, "1/93", 0.0f, 0);
  print_month_total(pages, nullptr, true, "12/93", 7.0f, 1);
  pages.close();
  std::string want =
      subtotal_lines(
          " 1/93   $  1234.50    Pymts:  25      Fee: $ 13.45      Per Pymt Cost: $0.54") +
      subtotal_lines(
          " 1/93   $     0.00    Pymts:   0      Fee: $  9.95      Per Pymt Cost: $0.00") +
      subtotal_lines(
          "12/93   $     7.00    Pymts:   1      Fee: $ 12.95      Per Pymt Cost: $12.95");
  std::string stored;
  for (char c : want) {
    stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_EQ(fake.report("r"), stored);
  // Each subtotal holds four line ends, so three of them add 12.
  EXPECT_EQ(run.report.pages.page_lines, 1 + 12);
}

}  // namespace
}  // namespace tolb

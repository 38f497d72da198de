// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "support/report_run.h"

namespace tolb {
namespace {

// The usage notes of a run, from their title to the closing form feed.
std::string usage_notes(const testing::report_run& run) {
  std::string report = run.report();
  // The search takes in the three line ends before the title, so the text returned starts with
  // them and an expected text must too.
  std::size_t start = report.find("\r\n\r\n\r\nUsage Notes");
  // Without the title the result is empty, so a comparison fails with a readable message; substr
  // with npos as its start would throw instead.
  return start == std::string::npos ? std::string() : report.substr(start);
}

// Lets expected texts be written with bare line feeds: each becomes the CR LF that the report
// holds, and other characters, the form feed among them, pass unchanged. Text that already has CR
// LF would get a second carriage return.
std::string stored(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

TEST(print_usage_notes, whole_notes) {
  // Two of the three debits are electronic, 100.00 and 50.00: 2 of 3 gives 67%, 150 of 200 dollars
  // gives 75%, and the average is 75.00. Only the first has an address line with a date, 1/02/93
  // against 1/ 5/93, hence 3 days for average, minimum and maximum alike.
  testing::report_run run(
      "!Type:Bank\n"
      "D 1/ 5/93\nT-100.00\nNE-PMT\nPA\nA4417-093-1   1/02/93\n^\n"
      "D 1/ 6/93\nT-50.00\nN>>>>>\nPB\n^\n"
      "D 1/ 7/93\nT-50.00\nN1001\nPC\n^\n"
      "D 1/ 8/93\nT1,000.00\n^\n");
  EXPECT_EQ(usage_notes(run),
            stored("\n\n\nUsage Notes\n-----------"
                   "\nNumber of records scanned:    4 QIF records"
                   "\nOverall Deposits/Credits :    1 totaling $  1000.00"
                   "\nOverall Payments/Debits  :    3 totaling $   200.00"
                   "\n\nE-PMTs represented 67% of all payment transactions made."
                   "\nE-PMT dollars represented 75% of all payment dollars."
                   "\nAverage  E-PMT  : $   75.00"
                   "\nSmallest E-PMT  : $   50.00\t\tLargest E-PMT : $  100.00"
                   "\n\nAverage Xmit-To-Payment Lead-Time :   3 days"
                   "\nMinimum Lead-Time :   3 days\t\tMaximum Lead-Time :   3 days"
                   "\n\nNo Stopped E-PMTs Found."
                   "\n\f"));
}

// The summary header's day count: the period the date lines gave, none
// without any date line (an empty D line is a date like any other).
TEST(finish_totals, summary_day_count) {
  struct days_case {
    const char* records;
    const char* want;
  };
  // Both end days count: one date twice is 1 day, and 12/31/99 to 1/05/2000 is 6, across a year's
  // end and a change of year form. The blanks before each number keep a longer number, such as 10,
  // from matching.
  const days_case cases[] = {
      {"!Type:Bank\nT-5.00\nNE-PMT\nPA\n^\n", "   0 Day Report"},
      {"!Type:Bank\nD 1/ 5/93\nNE-PMT\n^\nD 1/ 5/93\n^\n", "   1 Day Report"},
      {"!Type:Bank\nD12/31/99\nNE-PMT\n^\nD1/05/2000\n^\n", "   6 Day Report"},
  };
  for (const days_case& c : cases) {
    SCOPED_TRACE(c.records);
    testing::report_run run(c.records);
    EXPECT_NE(run.report().find(c.want), std::string::npos);
  }
}

TEST(print_usage_notes, edge_lines) {
  struct notes_case {
    const char* name;
    std::string records;
    std::string want;
  };
  // With nothing to measure, the lead times keep their starting values, 10000 and 0, and the
  // shares of no debits print as 0%. In the stopped case the stopped record joins the three other
  // payments in the divisor: 1 of 4 is 25.0%.
  const notes_case cases[] = {
      {"no lead time", "D 1/ 5/93\nT-5.00\nN>>>>>\nPA\n^\n",
       "\n\nAverage Xmit-To-Payment Lead-Time :   0 days"
       "\nMinimum Lead-Time : 10000 days\t\tMaximum Lead-Time :   0 days"},
      {"no debits", "D 1/ 5/93\nT5.00\nNE-PMT\nPA\n^\n",
       "\n\nE-PMTs represented  0% of all payment transactions made."
       "\nE-PMT dollars represented  0% of all payment dollars."},
      {"stopped share",
       "D 1/ 5/93\nT-1.00\nNE-PMT\nPA\n^\nD 1/ 5/93\nT-1.00\nNE-PMT\nPA\n^\n"
       "D 1/ 5/93\nT-1.00\nN>>>>>\nPA\n^\nD 1/ 5/93\nPA\nM(Confirm: 1) STOPPED\n^\n",
       "\n\nNumber  Of E-PMTs Stopped :   1\nPercent Of E-PMTs Stopped : 25.0%\n\f"},
      {"no stopped payment", "D 1/ 5/93\nT-1.00\nNE-PMT\nPA\n^\n",
       "\n\nNo Stopped E-PMTs Found.\n\f"},
  };
  for (const notes_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::report_run run("!Type:Bank\n" + c.records);
    EXPECT_NE(usage_notes(run).find(stored(c.want)), std::string::npos) << usage_notes(run);
  }
}

TEST(print_payee_list, empty_ledger_is_listed) {
  // The marker stands only in a memo, so no payment is counted.
  testing::report_run run("!Type:Bank\nD 1/ 5/93\nT-5.00\nN1001\nPA\nMpaid by E-PMT\n^\n");
  ASSERT_EQ(run.status, 0);
  // The two rules stand on adjacent lines, which shows that no payee row was printed between them.
  EXPECT_TRUE(
      run.report_holds("\n\n   Electronic Payee              Pymts         Amount"
                       "\n--------------------------       -----       ---------"
                       "\n==========================       =====       ========="
                       "\nPayees:  0      Electronic Pymts:   0       $     0.00\n"
                       "\n\n\nUsage Notes"));
  // With no payment to lower it, the smallest amount still shows its starting value of 1000000.00.
  EXPECT_TRUE(
      run.report_holds("\nAverage  E-PMT  : $    0.00"
                       "\nSmallest E-PMT  : $1000000.00\t\tLargest E-PMT : $    0.00"));
}

TEST(finish_totals, last_month_and_done_mark) {
  // No later record follows January to close it, so its block must come from the end of the run.
  // One payment bears the whole fee, so the cost per payment is 9.95.
  testing::report_run run(
      "!Type:Bank\nD12/30/93\nT-1.00\nNE-PMT\nPA\n^\nD 1/ 2/94\nT-2.00\nNE-PMT\nPB\n^\n");
  const std::string rule(79, '-');
  EXPECT_TRUE(run.report_holds("\n" + rule +
                               "\n 1/94   $     2.00    Pymts:   1      Fee: $  9.95      Per Pymt "
                               "Cost: $9.95\n" +
                               rule + "\n\n\f\n"));
  EXPECT_NE(run.console().find("\r\nProcessing A.QIF -Done!"), std::string::npos);
}

TEST(finish_totals, no_record_still_closes_a_month) {
  // No ^ line ends the record, so nothing is counted. The month's block is still printed, its
  // month left as blanks of the same width, and the cost per payment is 0.00 although there are no
  // payments to divide by.
  testing::report_run run("!Type:Bank\nNE-PMT\n");
  const std::string rule(79, '-');
  EXPECT_TRUE(run.report_holds("\n" + rule +
                               "\n        $     0.00    Pymts:   0      Fee: $  9.95      Per Pymt "
                               "Cost: $0.00\n" +
                               rule));
}

}  // namespace
}  // namespace tolb

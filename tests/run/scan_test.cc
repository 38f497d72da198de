// SPDX-License-Identifier: MIT
#include "run/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "run/command_line.h"
#include "run/messages.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// A run over `bytes` up to the end of the scan, its state kept for a look.
struct scanned {
  testing::fake_platform fake;
  // Built from fake.services and declared after fake, so it is destroyed first, while the services
  // it was given still exist.
  std::unique_ptr<run_state> run;
  int status = -1;  // -1: the scan ended normally
};

// Stores the bytes as a.qif, opens the files as a real start would and scans, then hands back the
// whole state. A stop ends up in status instead of leaving the function, so a test can look at the
// totals and the console after an aborted run too.
std::unique_ptr<scanned> scan(const std::string& bytes,
                              void (*prepare)(testing::fake_platform&) = nullptr) {
  auto result = std::make_unique<scanned>();
  result->fake.files.files["a.qif"] = bytes;
  // The hook runs before run_state is made and before the first line is read, so keys, signals and
  // failures are planned ahead of the first key test.
  if (prepare != nullptr) {
    prepare(result->fake);
  }
  result->run = std::make_unique<run_state>(result->fake.services);
  const std::string_view arguments[] = {"tolb", "a.qif", "r.rpt"};
  try {
    open_report_files(*result->run, arguments);
    // It is handed nothing but the run state, so the export must have been opened into it by the
    // call before.
    scan_export(*result->run);
  } catch (const run_stop& stop) {
    // Only run_stop is turned into a status; another exception passes through and fails the test.
    result->status = stop.status();
  }
  return result;
}

// The export check needs a payment's mark; an M line without "(Confirm:"
// changes no field.
std::string with_header(const std::string& lines) {
  return "!Type:Bank\nMFIXED\n" + lines;
}

// The defaults are what a record holds where no line has set a field. A case names only the fields
// it expects to change, and the rest must still show their defaults.
struct field_case {
  const char* name;
  std::string lines;  // one record, not ended, so its fields stay in place
  std::string date = "*****";
  std::string amount_text = "*****";
  std::string check_number = "*****";
  std::string payee = "*****";
  std::string address = "*****";
  std::string memo = "*****";
  std::string stop_note = "*****";
  std::string cleared = " ";
  float amount = 0.0f;
};

// Two cases fix a column or a cut. The stop note starts at index 17 of the M line, counted from 0:
// in "MSTOP PAYMENT (Confirm: 12345) WRONG" that is the "n" of "Confirm", while
// "M(Confirm:1234567" has its line end there and gives an empty note. The amount is cut to 14
// characters behind the minus sign, "1,000,000,000.", and loses its commas only then, giving
// "1000000000.".
TEST(scan_export, captures_fields) {
  const field_case cases[] = {
      {.name = "date", .lines = "D 1/ 5/93\n", .date = " 1/ 5/93"},
      {.name = "date cut to 14", .lines = "D12/31/1993 and more\n", .date = "12/31/1993 and"},
      {.name = "debit with comma",
       .lines = "T-1,234.56\n",
       .amount_text = "1234.56",
       .amount = 1234.56f},
      {.name = "amount cut to 14 before commas go",
       .lines = "T-1,000,000,000.255\n",
       .amount_text = "1000000000.",
       .amount = 1e9f},
      {.name = "deposit", .lines = "T500.00\n", .amount_text = "*****"},
      {.name = "zero deposit", .lines = "T0.00\n", .amount_text = "*****"},
      {.name = "amount without number", .lines = "T-abc\n", .amount_text = "abc"},
      {.name = "later amount line wins",
       .lines = "T-1.00\nT-2.50\n",
       .amount_text = "2.50",
       .amount = 2.5f},
      {.name = "cleared", .lines = "CX\n", .cleared = "X"},
      {.name = "cleared star leaves blank", .lines = "C*\n"},
      {.name = "check number", .lines = "NE-PMT\n", .check_number = "E-PMT"},
      {.name = "payee", .lines = "PPOWER CO\n", .payee = "POWER CO"},
      {.name = "long payee cut to 25",
       .lines = "PABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n",
       .payee = "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {.name = "empty payee", .lines = "P\n", .payee = ""},
      {.name = "first address line only",
       .lines = "A4417-0093-1  1/02/93\nA123 MAIN ST\n",
       .address = "4417-0093-1  1/02/93"},
      {.name = "short first address line blocks the others", .lines = "Ax\nA123 MAIN ST\n"},
      {.name = "two-character address", .lines = "Axy\n", .address = "xy"},
      {.name = "stop memo",
       .lines = "MSTOP PAYMENT (Confirm: 12345) WRONG\n",
       .memo = "MSTOP PAYMENT (Confirm: 12345) WRONG\n",
       .stop_note = "nfirm: 12345) WRONG"},
      {.name = "short stop memo",
       .lines = "M(Confirm:1234567\n",
       .memo = "M(Confirm:1234567\n",
       .stop_note = ""},
      {.name = "other memo changes nothing", .lines = "Mjust a note\n"},
      {.name = "last line loses its last character", .lines = "PPOWER CO", .payee = "POWER C"},
      {.name = "crlf", .lines = "D 1/ 5/93\r\nPPOWER\r\n", .date = " 1/ 5/93", .payee = "POWER"},
      {.name = "unknown letters are passed over", .lines = "LRent\nSsplit\nPX\n", .payee = "X"},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = scan(with_header(c.lines));
    ASSERT_EQ(result->status, -1);
    const qif_record& record = result->run->record;
    EXPECT_EQ(record.date.view(), c.date);
    EXPECT_EQ(record.amount_text.view(), c.amount_text);
    EXPECT_EQ(record.check_number.view(), c.check_number);
    EXPECT_EQ(record.payee.view(), c.payee);
    EXPECT_EQ(record.address.view(), c.address);
    EXPECT_EQ(record.memo.view(), c.memo);
    EXPECT_EQ(record.stop_note.view(), c.stop_note);
    EXPECT_EQ(record.cleared.view(), c.cleared);
    // Compared exactly, not within a tolerance: the parsed amount must be the same float that the
    // literal in the case gives.
    EXPECT_EQ(record.amount, c.amount);
  }
}

// The sign alone decides the side. "T-x" is a debit that adds nothing, so three debits make
// 1000.50 + 0.50 + 0 = 1001, and "T0" is a credit beside the 250.
TEST(scan_export, credits_and_debits) {
  auto result = scan(with_header("T-1,000.50\n^\nT250\n^\nT-0.50\n^\nT-x\n^\nT0\n^\n"));
  const run_totals& totals = result->run->tally.totals;
  EXPECT_EQ(totals.debit_count, 3);
  EXPECT_FLOAT_EQ(totals.debit_total, 1001.0f);
  EXPECT_EQ(totals.credit_count, 2);
  EXPECT_FLOAT_EQ(totals.credit_total, 250.0f);
}

// The dates are not compared with each other: 1/ 1/93 is the earliest here, yet the period starts
// with the first record's 3/ 1/93 and ends with the last record's 2/ 1/93.
TEST(scan_export, report_period_follows_file_order) {
  auto result = scan(with_header("D 3/ 1/93\n^\nD 1/ 1/93\n^\nD 2/ 1/93\n^\n"));
  EXPECT_EQ(result->run->tally.first_date.view(), " 3/ 1/93");
  EXPECT_EQ(result->run->tally.last_date.view(), " 2/ 1/93");
}

TEST(scan_export, data_ends_at_bang_or_ctrl_z) {
  struct end_case {
    const char* name;
    std::string lines;
  };
  // Two records stand on each side of the end mark, so a scan that read on would count four. The
  // escape \x1a stops at "^" because that is no hex digit; a digit or a letter from a to f behind
  // it would be drawn into the escape.
  const end_case cases[] = {
      {"bang line", "^\n^\n!Type:Cat\n^\n^\n"},
      {"ctrl-z", "^\n^\n\x1a^\n^\n"},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = scan(with_header(c.lines));
    EXPECT_EQ(result->status, -1);
    EXPECT_EQ(result->run->tally.totals.records_scanned, 2);
  }
}

// "M" and 96 more characters fill the first piece with 97, so the "P" opens the second one and is
// read as a line letter. A different piece length in the scan needs a different count here.
TEST(scan_export, overlong_lines_count_as_pieces) {
  // The second piece of a long memo begins with "P": it is taken as a payee.
  std::string memo = "M" + std::string(96, 'm') + "PIECE PAYEE\n";
  auto result = scan(with_header(memo));
  EXPECT_EQ(result->run->record.payee.view(), "IECE PAYEE");
}

TEST(scan_export, chars_read_counts_delivered_characters) {
  std::string lf = with_header("D 1/ 5/93\nT-1.00\n^\n");
  std::string crlf = "!Type:Bank\r\nMFIXED\r\nD 1/ 5/93\r\nT-1.00\r\n^\r\n";
  auto from_lf = scan(lf);
  auto from_crlf = scan(crlf);
  EXPECT_EQ(from_lf->run->tally.totals.chars_read, static_cast<std::int64_t>(lf.size()));
  EXPECT_EQ(from_lf->run->tally.totals.input_length, static_cast<std::int64_t>(lf.size()));
  // The CR of each of the five lines is left out of chars_read, 37 in both files, but stays in
  // input_length, which is 42 here.
  EXPECT_EQ(from_crlf->run->tally.totals.chars_read, static_cast<std::int64_t>(lf.size()));
  EXPECT_EQ(from_crlf->run->tally.totals.input_length, static_cast<std::int64_t>(crlf.size()));
}

TEST(scan_export, line_ending_the_data_is_not_counted) {
  auto result = scan(with_header("^\n!Type:Memorized\n"));
  // The type line, the memo line and the "^" line; the "!" line that ends the data adds nothing.
  EXPECT_EQ(result->run->tally.totals.chars_read, 11 + 7 + 2);
}

// Each record takes three lines and 19 characters. The key tests count those lines and the
// progress test those characters, so a change here shifts their numbers.
std::string records(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += "D 1/ 5/93\nT-1.00\n^\n";
  }
  return with_header(lines);
}

TEST(scan_export, esc_stops_after_the_line_it_came_with) {
  // Key tests come one per line read after the header; the fourth line read
  // is the first record's "^", which is read but not acted on.
  auto result =
      scan(records(10), [](testing::fake_platform& fake) { fake.keyboard.press_at_test(4, 27); });
  EXPECT_EQ(result->status, k_status_user_stop);
  EXPECT_EQ(result->run->tally.totals.records_scanned, 0);
  // A debit is counted at its T line, not at the "^" that ends the record, hence one debit with no
  // record scanned.
  EXPECT_EQ(result->run->tally.totals.debit_count, 1);
  const std::string& console = result->fake.console.text();
  const std::string ending = "\r\n\r\nProgram terminated by user.\r\n\r\nGoodbye from Tolb\r\n";
  // Must stop the test here: with a shorter console the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(console.size(), ending.size());
  EXPECT_EQ(console.substr(console.size() - ending.size()), ending);
  EXPECT_EQ(console.find("-Done!"), std::string::npos);
}

// One key is taken per test, so the three presses are used up at lines three, four and five. Line
// four is the "^", still acted on although "b" came with it, which gives the one record.
TEST(scan_export, other_keys_are_swallowed) {
  auto result = scan(records(3), [](testing::fake_platform& fake) {
    fake.keyboard.press_at_test(3, 'a');
    fake.keyboard.press_at_test(3, 'b');
    fake.keyboard.press_at_test(3, 27);  // taken at the fifth line, behind the first record
  });
  EXPECT_EQ(result->status, k_status_user_stop);
  EXPECT_EQ(result->run->tally.totals.records_scanned, 1);
}

TEST(scan_export, esc_on_the_last_read_is_not_noticed) {
  // The memo and three records take ten lines; the eleventh read ends the
  // data before any key test.
  auto result =
      scan(records(3), [](testing::fake_platform& fake) { fake.keyboard.press_at_test(11, 27); });
  EXPECT_EQ(result->status, -1);
  EXPECT_EQ(result->run->tally.totals.records_scanned, 3);
}

TEST(scan_export, signal_stops_with_its_status) {
  auto result =
      scan(records(5), [](testing::fake_platform& fake) { fake.keyboard.signal_at_test(4, 15); });
  // A signal's status is 128 plus its number, as shells report it, here 143.
  EXPECT_EQ(result->status, 128 + 15);
}

// After 50 records 18 + 950 = 968 of 2298 characters are read, 42%; after 100 it is 1918, 83%. The
// last 20 records bring no further figure.
TEST(scan_export, progress_every_fiftieth_record) {
  // 18 characters before the records, 19 per record, 2298 in all.
  auto result = scan(records(120));
  EXPECT_EQ(result->fake.console.figures, (std::vector<std::string>{"(42%)", "(83%)"}));
}

}  // namespace
}  // namespace tolb

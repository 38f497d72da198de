// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "run/messages.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// A single record, closed by its "^" line, is enough for a run to finish and write a report.
const std::string k_export = "!Type:Bank\nD 1/ 5/93\nT-5.00\nNE-PMT\nPA\n^\n";
const std::string k_caution =
    "\r\nCaution: Fee rates used in Tolb may now be out of date."
    "\r\n         Check for a more current version of Tolb.";
// Names R.RPT, so it fits only runs that are given that report name.
const std::string k_closing = "\r\n\r\nOutput ==> R.RPT\r\n\r\nGoodbye from Tolb\r\n";

std::string ending(const std::string& text, std::size_t size) {
  // A text shorter than asked for is returned whole; otherwise the subtraction would wrap round.
  // The comparison then fails and shows all of the text.
  return text.size() < size ? text : text.substr(text.size() - size);
}

TEST(main, fee_rate_caution_by_date) {
  struct caution_case {
    civil_date today;
    bool caution;
  };
  // The export is dated 1993 in every case, so only the clock can bring the caution, and the first
  // two cases stand on either side of the new year.
  const caution_case cases[] = {
      {{1993, 12, 31}, false},
      {{1994, 1, 1}, true},
      {{2026, 12, 22}, true},
  };
  for (const caution_case& c : cases) {
    // Shows the date as one number: 1993, 12, 31 gives 19931231.
    SCOPED_TRACE(c.today.year * 10000 + c.today.month * 100 + c.today.day);
    testing::fake_platform fake;
    fake.clock.date = c.today;
    fake.files.files["a.qif"] = k_export;
    EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), k_status_ok);
    std::string want =
        std::string("\r\nProcessing A.QIF -Done!") + (c.caution ? k_caution : "") + k_closing;
    // Compares up to the very end of the console text, so the caution must stand between "Done!"
    // and the closing lines, with nothing after them.
    EXPECT_EQ(ending(fake.console.text(), want.size()), want);
  }
}

TEST(main, default_report_name_keeps_its_case) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = k_export;
  EXPECT_EQ(fake.run({"a.qif"}), k_status_ok);
  // Names given on the command line are shown in capitals, but the default one is shown as it
  // stands.
  EXPECT_NE(fake.console.text().find("\r\n\r\nOutput ==> Tolb.rpt\r\n"), std::string::npos);
  EXPECT_FALSE(fake.report("Tolb.rpt").empty());
}

TEST(main, failed_report_writes_stop_with_status_one) {
  struct write_case {
    const char* name;
    // Counts writes from 1; with 0 no write fails, which leaves the second case to the close
    // alone.
    std::uint64_t fail_write_at;
    bool fail_close;
  };
  const write_case cases[] = {
      {"write fails", 1, false},
      {"close fails", 0, true},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::fake_platform fake;
    // Before 1994, so that no fee rate caution comes between "Done!" and the error.
    fake.clock.date = {1993, 6, 1};
    fake.files.files["a.qif"] = k_export;
    fake.files.fail_write_at = c.fail_write_at;
    fake.files.fail_close = c.fail_close;
    EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), k_status_error);
    std::string want =
        "\r\nProcessing A.QIF -Done!\r\nError: Cannot write output report file 'R.RPT'"
        "\r\n\r\nProgram terminated!\r\n\r\nGoodbye from Tolb\r\n";
    EXPECT_EQ(ending(fake.console.text(), want.size()), want);
    EXPECT_EQ(fake.console.text().find("Output ==>"), std::string::npos);
  }
}

TEST(main, overwrite_question) {
  struct question_case {
    const char* name;
    // Holds no value when the keyboard can give no key; the run must then stop as if refused, not
    // overwrite.
    std::optional<int> answer;
    int status;
    std::string echo;
  };
  const question_case cases[] = {
      {"y", 'y', k_status_ok, "y"},
      {"enter", '\r', k_status_ok, ""},
      {"n", 'n', k_status_user_stop, "n"},
      {"N", 'N', k_status_user_stop, "N"},
      {"ESC, not echoed", 27, k_status_user_stop, ""},
      {"no key can come", std::nullopt, k_status_user_stop, ""},
  };
  for (const question_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::fake_platform fake;
    fake.files.files["a.qif"] = k_export;
    fake.files.files["r.rpt"] = "old report";
    fake.keyboard.answers.push_back(c.answer);
    EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), c.status);
    std::string question = "\r\nCaution!: File 'R.RPT' already exists. Overwrite (y/n)? " + c.echo;
    std::size_t asked = fake.console.text().find(question);
    // Must end the test here when the question is missing, since the position is used for substr
    // below.
    ASSERT_NE(asked, std::string::npos);
    if (c.status == k_status_user_stop) {
      // Takes in everything after the question and its expected echo, so a key echoed by mistake,
      // such as ESC, would show up here.
      EXPECT_EQ(fake.console.text().substr(asked + question.size()),
                "\r\n\r\nProgram terminated by user.\r\n\r\nGoodbye from Tolb\r\n");
      EXPECT_EQ(fake.report("r.rpt"), "old report");
    } else {
      EXPECT_NE(fake.report("r.rpt"), "old report");
    }
  }
}

TEST(main, signal_during_the_question_keeps_the_file) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = k_export;
  fake.files.files["r.rpt"] = "old report";
  // Set for the first key test, which the direct call below makes before the run starts, so the
  // run finds the signal already noted. No answer is queued for the question.
  fake.keyboard.signal_at_test(1, 2);
  fake.keyboard.key_pressed();  // the signal is noted at once
  // A stop by signal returns 128 plus the signal's number, here 130.
  EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), 128 + 2);
  EXPECT_EQ(fake.report("r.rpt"), "old report");
}

TEST(main, signal_while_the_report_opens_is_a_stop_by_signal) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = k_export;
  fake.files.signal_while_opening_report = 15;
  EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), 128 + 15);
  std::string want = "\r\n\r\nProgram terminated by user.\r\n\r\nGoodbye from Tolb\r\n";
  EXPECT_EQ(ending(fake.console.text(), want.size()), want);
  // The signal outranks the failed opening: the run must tell of the stop and not of a file error.
  EXPECT_EQ(fake.console.text().find("Cannot open"), std::string::npos);
}

}  // namespace
}  // namespace tolb

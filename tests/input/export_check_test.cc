// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "tolb/input.h"
#include "tolb/messages.h"
#include "tolb/run.h"

namespace tolb {
namespace {

constexpr const char* k_not_export =
    "\r\nError: Not an 'Export' file!\r\n       - or -\r\n       Export data not from account of "
    "type 'bank'!";
constexpr const char* k_no_payments =
    "\r\nError: No electronic payments found!\r\n       - or -\r\n       Data exported from "
    "incorrect account!";

struct check_outcome {
  bool passed = false;
  std::string console;
  std::int64_t chars_read = 0;
  std::string first_scanned;  // the piece the scanner would read first
};

check_outcome check(const std::string& bytes, const std::vector<std::string_view>& marks = {}) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  run_state run(fake.services);
  for (std::string_view mark : marks) {
    run.marks.add(mark);
  }
  run.export_name = "A.QIF";
  run.export_file = fake.files.open_export("a.qif");
  run.export_reader.emplace(*run.export_file);
  check_outcome outcome;
  try {
    check_export_file(run);
    outcome.passed = true;
    std::string_view piece;
    if (read_export_piece(run, piece)) {
      outcome.first_scanned = piece;
    }
  } catch (const run_stop& stop) {
    EXPECT_EQ(stop.status(), k_status_error);
  }
  outcome.console = fake.console.text();
  outcome.chars_read = run.totals.chars_read;
  return outcome;
}

struct check_case {
  const char* name;
  std::string bytes;
  const char* error;  // null: passes
};

TEST(check_export_file, header_and_payment_search) {
  const check_case cases[] = {
      {"empty file", "", k_not_export},
      {"header in lower case", "!type:bank\nNE-PMT\n", k_not_export},
      {"type name in capitals", "!Type:BANK\nNE-PMT\n", k_not_export},
      {"header among other text", "junk !Type:Bank  \nNE-PMT\n", nullptr},
      {"longer type name", "!Type:Banking\nNE-PMT\n", nullptr},
      {"header quoted in a memo", "MSee !Type:Bank here\nPFIXED\n", nullptr},
      {"header on the last line", "D1/1/93\n!Type:Bank\n", k_no_payments},
      {"markers only before the header", "NE-PMT\n>>>>>\n!Type:Bank\nNCHK\n", k_no_payments},
      {"marker in lower case", "!Type:Bank\nNe-pmt\nNfixed\n", k_no_payments},
      {"marker in a memo", "!Type:Bank\nMpaid >>>>> later\n", nullptr},
      {"FIXED marker", "!Type:Bank\nNFIXED\n", nullptr},
      {"header split over two pieces", std::string(90, 'x') + "!Type:Bank\nNE-PMT\n", k_not_export},
      {"header behind ctrl-z", "\x1a!Type:Bank\nNE-PMT\n", k_not_export},
      {"marker behind ctrl-z", "!Type:Bank\n\x1aNE-PMT\n", k_no_payments},
      {"header behind a nul", std::string("x\0!Type:Bank\nNE-PMT\n", 20), k_not_export},
      {"crlf line ends", "!Type:Bank\r\nNE-PMT\r\n", nullptr},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    check_outcome outcome = check(c.bytes);
    EXPECT_EQ(outcome.passed, c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(outcome.console,
                std::string(c.error) + "\r\n\r\nProgram terminated!\r\n\r\nGoodbye from Tolb\r\n");
    } else {
      EXPECT_EQ(outcome.console, "");
    }
  }
}

struct marked_case {
  const char* name;
  std::string bytes;
  std::vector<std::string_view> marks;
  bool passes;
};

TEST(check_export_file, finds_a_payment_by_a_mark_of_the_run) {
  const marked_case cases[] = {
      {"the word alone", "!Type:Bank\nNEFT\n^\n", {"EFT"}, true},
      {"the word without --mark", "!Type:Bank\nNEFT\n^\n", {}, false},
      {"the second of two words", "!Type:Bank\nN1042\nNBILLPAY 7\n", {"EFT", "BILLPAY"}, true},
      {"the word in a memo", "!Type:Bank\nMpaid by ONLINE transfer\n", {"ONLINE"}, true},
      {"the word in other letter case", "!Type:Bank\nNeft\nNEft\n", {"EFT"}, false},
      {"the word only before the header", "NEFT\n!Type:Bank\nN1042\n", {"EFT"}, false},
      {"the word split over two pieces",
       "!Type:Bank\n" + std::string(95, 'x') + "EFT\n",
       {"EFT"},
       false},
  };
  for (const marked_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.bytes, c.marks).passed, c.passes);
  }
}

TEST(check_export_file, leaves_the_stream_behind_the_header) {
  check_outcome outcome = check("line one\r\n\r\n!Type:Bank\r\nD 1/ 5/93\r\nNE-PMT\r\n");
  ASSERT_TRUE(outcome.passed);
  EXPECT_EQ(outcome.first_scanned, "D 1/ 5/93\n");
  // Every line counted with one line feed, no carriage return.
  EXPECT_EQ(outcome.chars_read, 9 + 1 + 11);
}

TEST(check_export_file, overlong_header_line_continues_in_the_scan) {
  // The header sits in the first piece; the rest of its line is the
  // scanner's first piece.
  std::string line = "!Type:Bank" + std::string(100, 'y') + "\n";
  check_outcome outcome = check(line + "NE-PMT\n");
  ASSERT_TRUE(outcome.passed);
  EXPECT_EQ(outcome.chars_read, 97);
  EXPECT_EQ(outcome.first_scanned, std::string(13, 'y') + "\n");
}

TEST(check_export_file, read_error_stops_the_run) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = "!Type:Bank\nNE-PMT\n";
  fake.files.fail_read_at = 1;
  EXPECT_EQ(fake.run({"a.qif"}), k_status_error);
  EXPECT_NE(fake.console.text().find("\r\nError: Cannot read export source file 'A.QIF'!\r\n\r\n"
                                     "Program terminated!\r\n\r\nGoodbye from Tolb\r\n"),
            std::string::npos);
  EXPECT_EQ(fake.files.reports_opened, 0);
}

}  // namespace
}  // namespace tolb

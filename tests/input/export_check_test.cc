// SPDX-License-Identifier: MIT
#include "tolb/export_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "run/messages.h"
#include "run/run_state.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// Runs the export check over files held in memory and compares its verdict, its count of
// characters and the place where it leaves the stream. A helper builds the fake file, adds the
// marks of the run, makes the check and, after a pass, reads one more piece from the same stream.
// The tables then vary the header and the payment markers, with pieces of at most 97 characters
// deciding what can be found. The last test goes through the whole program instead, to see how a
// read error ends it.
constexpr export_verdict k_pass = export_verdict::bank_export;
constexpr export_verdict k_not_export = export_verdict::not_export;
constexpr export_verdict k_no_payments = export_verdict::no_payments;

// Starts as a read error with nothing read, so an outcome that was never filled in cannot pass for
// a good one.
struct check_outcome {
  export_verdict verdict = export_verdict::read_error;
  std::int64_t chars_read = 0;
  std::string first_scanned;  // the piece the scanner would read first
};

// With no marks given, just the built-in payment markers count. The file object must outlive the
// reader, which works on a reference to it.
check_outcome check(const std::string& bytes, const std::vector<std::string_view>& marks = {}) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  payment_marks words;
  for (std::string_view mark : marks) {
    words.add(mark);
  }
  std::unique_ptr<input_file> file = fake.files.open_export("a.qif");
  export_stream reader(*file);
  export_check_result result = check_export_file(reader, words);
  check_outcome outcome;
  outcome.verdict = result.verdict;
  outcome.chars_read = result.chars_read;
  std::string_view piece;
  // Read from the same reader and without a seek, so this shows where the check itself left the
  // stream. Without a pass the text stays empty.
  if (result.verdict == k_pass && reader.next_piece(piece) == piece_status::piece) {
    outcome.first_scanned = piece;
  }
  return outcome;
}

struct check_case {
  const char* name;
  std::string bytes;
  export_verdict want;
};

// The header is matched as a substring of one piece, in exact letter case, and a marker counts
// only behind it. In the split case 90 letters leave room for "!Type:B" in the first 97
// characters, so neither piece holds the whole header. The case with a NUL gives its length, 20,
// because a plain literal would end at that NUL.
TEST(check_export_file, header_and_payment_search) {
  const check_case cases[] = {
      {"empty file", "", k_not_export},
      {"header in lower case", "!type:bank\nNE-PMT\n", k_not_export},
      {"type name in capitals", "!Type:BANK\nNE-PMT\n", k_not_export},
      {"header among other text", "junk !Type:Bank  \nNE-PMT\n", k_pass},
      {"longer type name", "!Type:Banking\nNE-PMT\n", k_pass},
      {"header quoted in a memo", "MSee !Type:Bank here\nPFIXED\n", k_pass},
      {"header on the last line", "D1/1/93\n!Type:Bank\n", k_no_payments},
      {"markers only before the header", "NE-PMT\n>>>>>\n!Type:Bank\nNCHK\n", k_no_payments},
      {"marker in lower case", "!Type:Bank\nNe-pmt\nNfixed\n", k_no_payments},
      {"marker in a memo", "!Type:Bank\nMpaid >>>>> later\n", k_pass},
      {"FIXED marker", "!Type:Bank\nNFIXED\n", k_pass},
      {"header split over two pieces", std::string(90, 'x') + "!Type:Bank\nNE-PMT\n", k_not_export},
      {"header behind ctrl-z", "\x1a!Type:Bank\nNE-PMT\n", k_not_export},
      {"marker behind ctrl-z", "!Type:Bank\n\x1aNE-PMT\n", k_no_payments},
      {"header behind a nul", std::string("x\0!Type:Bank\nNE-PMT\n", 20), k_not_export},
      {"crlf line ends", "!Type:Bank\r\nNE-PMT\r\n", k_pass},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.bytes).verdict, c.want);
  }
}

struct marked_case {
  const char* name;
  std::string bytes;
  std::vector<std::string_view> marks;
  bool passes;
};

// Marks follow the rules of the built-in markers: letter case counts, and the match lies within
// one piece. In the split case 95 letters and "EF" fill the first piece, leaving "T" for the next.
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
    // Only pass or no pass is compared, so a failing row does not tell which verdict came back.
    EXPECT_EQ(check(c.bytes, c.marks).verdict == k_pass, c.passes);
  }
}

TEST(check_export_file, leaves_the_stream_behind_the_header) {
  // The marker stands one line behind the date line, so the search has to read past that line, yet
  // the scan must still begin with it. The count stops at the end of the header line.
  check_outcome outcome = check("line one\r\n\r\n!Type:Bank\r\nD 1/ 5/93\r\nNE-PMT\r\n");
  ASSERT_EQ(outcome.verdict, k_pass);
  EXPECT_EQ(outcome.first_scanned, "D 1/ 5/93\n");
  // Every line counted with one line feed, no carriage return.
  EXPECT_EQ(outcome.chars_read, 9 + 1 + 11);
}

TEST(check_export_file, overlong_header_line_continues_in_the_scan) {
  // The header sits in the first piece; the rest of its line is the
  // scanner's first piece.
  std::string line = "!Type:Bank" + std::string(100, 'y') + "\n";
  // The first piece takes the 10 header characters and 87 of the letters, which makes 97; the
  // other 13 and the line feed are left over.
  check_outcome outcome = check(line + "NE-PMT\n");
  ASSERT_EQ(outcome.verdict, k_pass);
  EXPECT_EQ(outcome.chars_read, 97);
  EXPECT_EQ(outcome.first_scanned, std::string(13, 'y') + "\n");
}

TEST(check_export_file, read_error_stops_the_run) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = "!Type:Bank\nNE-PMT\n";
  // Makes the first read fail, before a header can be seen.
  fake.files.fail_read_at = 1;
  EXPECT_EQ(fake.run({"a.qif"}), k_status_error);
  EXPECT_NE(fake.console.text().find("\r\nError: Cannot read export source file 'A.QIF'!\r\n\r\n"
                                     "Program terminated!\r\n\r\nGoodbye from Tolb\r\n"),
            std::string::npos);
  // The export is checked before a report is opened, so a failed run leaves none behind.
  EXPECT_EQ(fake.files.reports_opened, 0);
}

}  // namespace
}  // namespace tolb

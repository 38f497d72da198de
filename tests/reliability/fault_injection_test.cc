// SPDX-License-Identifier: MIT
// Faults injected through the platform layer at every point of one large run:
// each failing report write, the close, each export read and repositioning,
// each payee node and the listing's line array. Every run must end with the
// lines and status of its failure, keep exactly the report text written
// before it, and write nothing more.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "run/messages.h"
#include "support/console_text.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

constexpr int k_payees = 60;
constexpr int k_records = 40000;

using testing::k_goodbye;
using testing::k_no_memory;
using testing::k_terminated;
using testing::k_user_abort;
const std::string k_read_error = "\r\nError: Cannot read export source file 'BIG.QIF'!";
const std::string k_write_error = "\r\nError: Cannot write output report file 'BIG.RPT'";

// A record as the fixture writes it, with what the run makes of it.
struct fixture_record {
  std::string date;
  std::string amount_text;
  std::string payee;
  bool pending = false;
  bool new_payee = false;
  std::size_t first_line = 0;  // key test at which its first line is read
};

// An export of a few MB: payments to a few dozen payees over several months,
// with deposits, pending and stopped payments, so that the export takes
// several blocks to read and the report several flushes to write.
struct big_fixture {
  std::string bytes;
  std::vector<fixture_record> records;
  std::vector<std::size_t> payee_records;  // record that brings the k-th payee
  std::size_t header_end = 0;
  std::size_t pieces = 0;

  big_fixture() {
    bytes = "!Type:Bank\n";
    header_end = bytes.size();
    std::set<std::string> seen;
    char line[128];
    for (int i = 0; i < k_records; ++i) {
      fixture_record record;
      int month = 1 + (i * 12) / k_records;
      int day = 1 + i % 28;
      std::snprintf(line, sizeof line, "%2d/%2d/93", month, day);
      record.date = line;
      std::snprintf(line, sizeof line, "%d.%02d", i + 1, i % 100);
      record.amount_text = line;
      record.payee = "PAYEE NUMBER " + std::to_string((i * 7) % k_payees);
      record.first_line = pieces + 1;
      std::vector<std::string> lines = {"D" + record.date};
      bool deposit = i % 17 == 16;
      bool stopped = i % 23 == 22;
      record.pending = i % 5 == 4;
      if (deposit) {
        lines.push_back("T" + record.amount_text);
        lines.push_back("PPAYROLL");
      } else {
        lines.push_back("T-" + record.amount_text);
        lines.push_back("CX");
        lines.push_back(stopped ? "N1234" : record.pending ? "N>>>>>" : "NE-PMT");
        lines.push_back("P" + record.payee);
        std::snprintf(line, sizeof line, "A%06d-%03d-%d  %02d/%02d/93", i, i % 1000, i % 10, month,
                      day);
        lines.push_back(line);
        lines.push_back("ANEXT LINE OF THE ADDRESS");
        if (stopped) {
          lines.push_back("MSTOPPED PAYMENT (Confirm: " + std::to_string(i) + ")");
        } else if (seen.insert(record.payee).second) {
          record.new_payee = true;
          payee_records.push_back(records.size());
        }
      }
      lines.push_back("^");
      for (const std::string& text : lines) {
        bytes += text;
        bytes += '\n';
        ++pieces;
      }
      records.push_back(record);
    }
  }
};

const big_fixture& fixture() {
  static const big_fixture made;
  return made;
}

struct run_outcome {
  int status = -1;
  std::string console;
  bool has_report = false;
  std::string report;
  testing::fake_files files;  // the counts and logs of the run
};

// Runs "tolb big.qif big.rpt" with the knobs the caller sets on the fakes.
template <typename Setup>
run_outcome run_big(Setup setup, const std::string& bytes = fixture().bytes) {
  testing::fake_platform fake;
  fake.files.files["big.qif"] = bytes;
  setup(fake);
  run_outcome outcome;
  outcome.status = fake.run({"big.qif", "big.rpt"});
  outcome.console = fake.console.text();
  auto report = fake.files.files.find("big.rpt");
  outcome.has_report = report != fake.files.files.end();
  if (outcome.has_report) {
    outcome.report = report->second;
  }
  EXPECT_EQ(fake.files.files["big.qif"], bytes) << "the export changed";
  outcome.files = std::move(fake.files);
  return outcome;
}

const run_outcome& clean_run() {
  static const run_outcome clean = run_big([](testing::fake_platform&) {});
  return clean;
}

// The report as far as the run had written it when the first `lines` lines
// after the header had been acted on: ESC at the next line stops the same run
// there. A line is added behind the data so that ESC can come after the last.
std::string report_after_lines(std::size_t lines) {
  run_outcome stopped =
      run_big([lines](testing::fake_platform& fake) { fake.keyboard.press_at_test(lines + 1, 27); },
              fixture().bytes + "X\n");
  EXPECT_EQ(stopped.status, k_status_user_stop);
  return stopped.report;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines that every failure of a run leaves: its own, once, and no other.
void expect_one_failure(const run_outcome& run, const std::string& lines, int status) {
  EXPECT_EQ(run.status, status);
  EXPECT_TRUE(ends_with(run.console, lines)) << run.console.substr(run.console.size() - 200);
  EXPECT_EQ(count_of(run.console, "\r\nError: "), 1u);
  EXPECT_EQ(count_of(run.console, "Program terminated"), 1u);
  EXPECT_EQ(count_of(run.console, "Output ==>"), 0u);
}

TEST(fault_injection, the_fixture_reaches_every_block) {
  const run_outcome& clean = clean_run();
  ASSERT_EQ(clean.status, k_status_ok);
  EXPECT_GT(fixture().bytes.size(), 3u << 20);
  // Several export blocks and several report flushes, so that a failure can
  // land between two of each.
  EXPECT_GE(clean.files.reads, 5u);
  EXPECT_GE(clean.files.writes, 4u);
  EXPECT_EQ(static_cast<int>(fixture().payee_records.size()), k_payees);
  EXPECT_TRUE(ends_with(clean.report, "\r\n\f"));
  EXPECT_TRUE(ends_with(clean.console, "\r\n\r\nOutput ==> BIG.RPT" + k_goodbye));
}

TEST(fault_injection, every_report_write_fails_in_turn) {
  const run_outcome& clean = clean_run();
  std::size_t written = 0;
  for (std::uint64_t k = 1; k <= clean.files.writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    run_outcome run = run_big([k](testing::fake_platform& fake) { fake.files.fail_write_at = k; });
    expect_one_failure(run, k_write_error + k_terminated + k_goodbye, k_status_error);
    // The write that failed was the last one tried.
    EXPECT_EQ(run.files.writes, k);
    EXPECT_EQ(run.report, clean.report.substr(0, written));
    // A write made once the scan was done (the summary's, the close's) shows
    // its error right after "-Done!"; one made during the scan before it.
    bool after_scan = clean.files.writes_after_scan[k - 1];
    EXPECT_EQ(run.console.find("-Done!" + k_write_error) != std::string::npos, after_scan);
    written += clean.files.write_sizes[k - 1];
  }
  EXPECT_EQ(written, clean.report.size());
}

TEST(fault_injection, the_report_close_fails) {
  const run_outcome& clean = clean_run();
  run_outcome run = run_big([](testing::fake_platform& fake) { fake.files.fail_close = true; });
  expect_one_failure(run, "-Done!" + k_write_error + k_terminated + k_goodbye, k_status_error);
  EXPECT_EQ(run.report, clean.report);
  EXPECT_EQ(run.files.closes, 1u);
}

TEST(fault_injection, every_export_read_fails_in_turn) {
  const run_outcome& clean = clean_run();
  const big_fixture& big = fixture();
  for (std::uint64_t k = 1; k <= clean.files.reads; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    run_outcome run = run_big([k](testing::fake_platform& fake) { fake.files.fail_read_at = k; });
    expect_one_failure(run, k_read_error + k_terminated + k_goodbye, k_status_error);
    EXPECT_EQ(run.files.reads, k);
    const testing::fake_files::read_entry& failed = clean.files.read_log[k - 1];
    if (failed.reports_opened == 0) {
      // Still in the export check: no report was made.
      EXPECT_FALSE(run.has_report);
      continue;
    }
    EXPECT_EQ(count_of(run.console, "-Done!"), 0u);
    // The pieces delivered before the failure were all acted on, a last
    // partial line included.
    std::string delivered =
        big.bytes.substr(big.header_end, static_cast<std::size_t>(failed.offset) - big.header_end);
    std::size_t lines = count_of(delivered, "\n");
    if (!delivered.empty() && delivered.back() != '\n') {
      ++lines;
    }
    EXPECT_EQ(run.report, report_after_lines(lines));
    EXPECT_EQ(clean.report.compare(0, run.report.size(), run.report), 0);
  }
}

TEST(fault_injection, every_export_repositioning_fails_in_turn) {
  const run_outcome& clean = clean_run();
  ASSERT_EQ(clean.files.seeks, 2u);  // to the start for the check, back to the header for the scan
  for (std::uint64_t k = 1; k <= clean.files.seeks; ++k) {
    SCOPED_TRACE("seek " + std::to_string(k));
    run_outcome run = run_big([k](testing::fake_platform& fake) { fake.files.fail_seek_at = k; });
    expect_one_failure(run, k_read_error + k_terminated + k_goodbye, k_status_error);
    EXPECT_FALSE(run.has_report);
  }
}

TEST(fault_injection, every_payee_node_fails_in_turn) {
  const big_fixture& big = fixture();
  for (int k = 1; k <= k_payees; ++k) {
    SCOPED_TRACE("payee node " + std::to_string(k));
    run_outcome run = run_big([k](testing::fake_platform& fake) { fake.memory.fail_node_at = k; });
    expect_one_failure(run, k_no_memory + k_terminated, k_status_error);
    EXPECT_EQ(count_of(run.console, "Goodbye"), 0u);
    // Everything before the record that brings the payee stays, and of that
    // record what was written before the ledger was asked: a transmitted
    // line's first part, nothing of a pending line.
    const fixture_record& record = big.records[big.payee_records[k - 1]];
    std::string want = report_after_lines(record.first_line - 1);
    if (!record.pending) {
      char start[128];
      std::snprintf(start, sizeof start, "\r\n%8s %9s%2s  %-27s  ", record.date.c_str(),
                    record.amount_text.c_str(), " X", record.payee.c_str());
      want += start;
    }
    EXPECT_EQ(run.report, want);
  }
  // One node more than there are payees is never asked for.
  run_outcome beyond =
      run_big([](testing::fake_platform& fake) { fake.memory.fail_node_at = k_payees + 1; });
  EXPECT_EQ(beyond.status, k_status_ok);
  EXPECT_EQ(beyond.report, clean_run().report);
}

// The helpers' memory (a block and its book for each worker) is asked for
// before the scan begins; whichever slot but the first is refused, the run
// goes on with fewer workers or alone, and gives the clean run's report.
// Without the first, the one the run alone holds, the run stops for want of
// memory before any record, as the run alone does. The ring has ten slots
// however few workers there are.
TEST(fault_injection, every_slot_of_the_helpers_is_refused_in_turn) {
  for (std::uint64_t slot = 1; slot <= 10; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot) + " and all after it refused");
    for (unsigned workers : {0u, 3u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      run_outcome run = run_big([slot, workers](testing::fake_platform& fake) {
        fake.services.scan_workers = workers;
        fake.memory.fail_slots_from = slot;
      });
      if (slot == 1) {
        expect_one_failure(run, k_no_memory + k_terminated, k_status_error);
        EXPECT_EQ(run.report.find("PAYEE"), std::string::npos);
        continue;
      }
      EXPECT_EQ(run.status, k_status_ok);
      EXPECT_TRUE(run.report == clean_run().report);
      EXPECT_EQ(run.console, clean_run().console);
    }
  }
}

TEST(fault_injection, the_listing_lines_fail) {
  const run_outcome& clean = clean_run();
  run_outcome run = run_big([](testing::fake_platform& fake) { fake.memory.fail_listing = true; });
  expect_one_failure(run, "-Done!" + k_no_memory + k_terminated, k_status_error);
  // The report ends with the summary page header that came before the
  // listing.
  std::size_t listing = clean.report.find("\r\n\r\n   Electronic Payee");
  ASSERT_NE(listing, std::string::npos);
  EXPECT_EQ(run.report, clean.report.substr(0, listing));
}

// A stop that is already under way is not turned into a write error when the
// rest of the report then fails to reach the file.
TEST(fault_injection, a_stop_under_way_keeps_its_lines_when_the_last_write_fails) {
  const run_outcome& clean = clean_run();
  struct stop_case {
    const char* name;
    void (*setup)(testing::fake_platform&);
    std::string lines;
    int status;
  };
  const stop_case cases[] = {
      {"escape",
       [](testing::fake_platform& fake) { fake.keyboard.press_at_test(fixture().pieces / 2, 27); },
       k_user_abort + k_goodbye, k_status_user_stop},
      {"sigterm",
       [](testing::fake_platform& fake) { fake.keyboard.signal_at_test(fixture().pieces / 2, 15); },
       k_user_abort + k_goodbye, 128 + 15},
      {"read error", [](testing::fake_platform& fake) { fake.files.fail_read_at = 4; },
       k_read_error + k_terminated + k_goodbye, k_status_error},
      {"payee node", [](testing::fake_platform& fake) { fake.memory.fail_node_at = k_payees / 2; },
       k_no_memory + k_terminated, k_status_error},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_outcome stopped = run_big(c.setup);
    ASSERT_EQ(stopped.status, c.status);
    std::uint64_t last_write = stopped.files.writes;
    ASSERT_GE(last_write, 1u);
    run_outcome run = run_big([&c, last_write](testing::fake_platform& fake) {
      c.setup(fake);
      fake.files.fail_write_at = last_write;
      fake.files.fail_close = true;
    });
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, stopped.console);
    std::size_t kept = stopped.report.size() - stopped.files.write_sizes.back();
    EXPECT_EQ(run.report, stopped.report.substr(0, kept));
    EXPECT_EQ(clean.report.compare(0, run.report.size(), run.report), 0);
  }
}

}  // namespace
}  // namespace tolb

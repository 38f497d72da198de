// SPDX-License-Identifier: MIT
// The pipeline hands the run every block of the export in the file's order,
// whoever reads and takes it apart: the reads one at a time and in order,
// none after the file ended or failed, and once the helpers are given back
// the blocks they read ahead are read again from where the run is.
//
// Reading ahead by the workers must not change one byte: every run is made
// twice, once with the export read and taken apart by the run alone and
// once with worker threads reading it ahead, and the two must agree in report,
// console, progress figures, status and key tests. The exports are large
// enough for many blocks, so that records, lines and odd bytes fall across
// block ends in every way.
#include "run/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/standard_threads.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// An export in memory whose reads note where each began, and whether
// another was under way meanwhile.
class watched_file final : public input_file {
 public:
  explicit watched_file(std::string bytes) : m_bytes(std::move(bytes)) {}

  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    if (m_reading.exchange(true)) {
      overlapped = true;
    }
    offsets.push_back(m_at);
    std::ptrdiff_t got = -1;
    if (offsets.size() != fail_read_at) {
      std::size_t count = std::min(size, m_bytes.size() - m_at);
      std::memcpy(buffer, m_bytes.data() + m_at, count);
      m_at += count;
      got = static_cast<std::ptrdiff_t>(count);
    }
    m_reading = false;
    return got;
  }
  bool seek(std::uint64_t offset) override {
    m_at = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t size() override { return m_bytes.size(); }

  std::size_t fail_read_at = 0;  // the k-th read fails
  std::atomic<bool> overlapped{false};
  std::vector<std::uint64_t> offsets;  // of each read

 private:
  std::string m_bytes;
  std::size_t m_at = 0;
  std::atomic<bool> m_reading{false};
};

// Some forty blocks of records, the last block short.
std::string many_blocks() {
  std::string bytes;
  for (int i = 0; bytes.size() < 40 * export_stream::block_size + 1000; ++i) {
    bytes += "D 1/ 5/93\nT-" + std::to_string(i % 900 + 1) + ".25\nNE-PMT\nPPAYEE " +
             std::to_string(i % 37) + "\n^\n";
  }
  return bytes;
}

struct blocks_seen {
  std::string bytes;
  std::vector<std::uint64_t> offsets;
  bool failed = false;
  export_block last;
};

// Asks for blocks until the end, a failed one, or `most` of them.
blocks_seen take_blocks(block_source& source, std::size_t most = ~std::size_t{0}) {
  blocks_seen seen;
  for (std::size_t i = 0; i < most; ++i) {
    export_block block = source.next_block();
    if (block.failed) {
      seen.failed = true;
      break;
    }
    if (block.size == 0) {
      break;
    }
    EXPECT_EQ(block.data[block.size], '\0');
    seen.offsets.push_back(seen.bytes.size());
    seen.bytes.append(block.data, block.size);
    seen.last = block;
  }
  return seen;
}

TEST(pipeline, hands_out_every_block_in_the_files_order_with_one_read_at_a_time) {
  const std::string bytes = many_blocks();
  const std::size_t blocks =
      (bytes.size() + export_stream::block_size - 1) / export_stream::block_size;
  struct case_ {
    unsigned workers;
    std::uint64_t fail_slots_from;
  };
  const case_ cases[] = {{0, 0}, {1, 0}, {3, 0}, {8, 0}, {3, 3}, {8, 2}};
  for (const case_& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, slots refused from " +
                 std::to_string(c.fail_slots_from));
    watched_file file(bytes);
    testing::fake_memory memory;
    memory.fail_slots_from = c.fail_slots_from;
    standard_thread_port threads;
    auto source = start_pipeline(file, 0, memory, &threads, c.workers, {});
    ASSERT_NE(source, nullptr);
    blocks_seen seen = take_blocks(*source);
    EXPECT_FALSE(seen.failed);
    EXPECT_TRUE(seen.bytes == bytes);
    source.reset();
    EXPECT_FALSE(file.overlapped);
    // Each block read once, in order, and one read more that met the end.
    ASSERT_EQ(file.offsets.size(), blocks + 1);
    for (std::size_t i = 0; i < file.offsets.size(); ++i) {
      EXPECT_EQ(file.offsets[i],
                std::min<std::uint64_t>(i * export_stream::block_size, bytes.size()));
    }
  }
}

TEST(pipeline, reads_nothing_after_a_failed_read) {
  const std::string bytes = many_blocks();
  for (unsigned workers : {0u, 3u, 8u}) {
    for (std::size_t fail : {1u, 2u, 7u, 30u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, read " + std::to_string(fail) + " fails");
      watched_file file(bytes);
      file.fail_read_at = fail;
      testing::fake_memory memory;
      standard_thread_port threads;
      auto source = start_pipeline(file, 0, memory, &threads, workers, {});
      ASSERT_NE(source, nullptr);
      blocks_seen seen = take_blocks(*source);
      EXPECT_TRUE(seen.failed);
      EXPECT_EQ(seen.offsets.size(), fail - 1);
      EXPECT_TRUE(seen.bytes == bytes.substr(0, (fail - 1) * export_stream::block_size));
      source.reset();
      EXPECT_EQ(file.offsets.size(), fail);
      EXPECT_FALSE(file.overlapped);
    }
  }
}

TEST(pipeline, given_back_goes_on_alone_from_the_block_at_hand) {
  const std::string bytes = many_blocks();
  for (std::size_t taken : {1u, 5u, 23u}) {
    SCOPED_TRACE(std::to_string(taken) + " blocks taken first");
    watched_file file(bytes);
    testing::fake_memory memory;
    standard_thread_port threads;
    auto source = start_pipeline(file, 0, memory, &threads, 3, {});
    ASSERT_NE(source, nullptr);
    blocks_seen first = take_blocks(*source, taken);
    EXPECT_TRUE(source->give_back());
    // The block at hand stays where it was; the rest follow it.
    EXPECT_TRUE(std::string(first.last.data, first.last.size) ==
                bytes.substr(first.offsets.back(), first.last.size));
    blocks_seen rest = take_blocks(*source);
    EXPECT_TRUE(first.bytes + rest.bytes == bytes);
    // Nothing more to give back.
    EXPECT_FALSE(source->give_back());
  }
}

TEST(pipeline, alone_has_nothing_to_give_back) {
  watched_file file(many_blocks());
  testing::fake_memory memory;
  auto source = start_pipeline(file, 0, memory, nullptr, 0, {});
  ASSERT_NE(source, nullptr);
  take_blocks(*source, 3);
  EXPECT_FALSE(source->give_back());
}

// Whole runs, alone and with workers.

struct export_shape {
  unsigned seed = 1;
  int records = 9000;
  bool crlf = false;
  int payees = 40;
  // One record in this many has an odd line: overlong, with a NUL, a tab,
  // a lone carriage return or another control byte.
  int odd_every = 0;
  // The month changes after about this many records.
  int month_every = 300;
};

std::string make_export(const export_shape& shape) {
  std::mt19937 random(shape.seed);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string eol = shape.crlf ? "\r\n" : "\n";
  std::string text = "!Type:Bank" + eol;
  char line[256];
  int month = 1;
  int year = 90;
  for (int i = 0; i < shape.records; ++i) {
    if (pick(shape.month_every) == 0) {
      year += month / 12;
      month = month % 12 + 1;
    }
    int day = 1 + pick(28);
    std::snprintf(line, sizeof line, "D%2d/%2d/%02d", month, day, year % 100);
    text += line + eol;
    int kind = pick(10);
    std::snprintf(line, sizeof line, "T%s%d.%02d", kind < 8 ? "-" : "", 1 + pick(3000), pick(100));
    text += line + eol;
    if (pick(3) == 0) {
      text += "CX" + eol;
    }
    static const char* const numbers[] = {"E-PMT", "FIXED", ">>>>>", "1042", "DEP", "E-PMT"};
    text += std::string("N") + numbers[pick(6)] + eol;
    std::snprintf(line, sizeof line, "PPAYEE %d%s", pick(shape.payees),
                  pick(7) == 0 ? " WITH A LONG NAME BEYOND THE FIELD" : "");
    text += line + eol;
    if (pick(2) == 0) {
      std::snprintf(line, sizeof line, "A%04d-%03d-%d   %d/%02d/%02d", pick(9999), pick(999),
                    pick(9), month, 1 + pick(28), year % 100);
      text += line + eol;
      text += "A10 MAIN ST" + eol;
    }
    if (pick(12) == 0) {
      text += "MSTOPPED (Confirm: " + std::to_string(pick(99999)) + ") AT THE BANK" + eol;
    }
    if (shape.odd_every > 0 && pick(shape.odd_every) == 0) {
      switch (pick(6)) {
        case 0:
          text += "M" + std::string(150 + pick(200), 'x') + eol;
          break;
        case 1:
          text += std::string("MNUL\0HERE", 9) + eol;
          break;
        case 2:
          text += "PTAB\tPAYEE" + eol;
          break;
        case 3:
          text += "MLONE\rCR" + eol;
          break;
        case 4:
          text += "^" + std::string(120, '^') + eol;
          break;
        default:
          text += "\x01\x02" + eol;
          break;
      }
    }
    text += "^" + eol;
  }
  return text;
}

struct outcome {
  int status = -1;
  std::string console;
  std::string report;
  std::vector<std::string> figures;
  std::uint64_t key_tests = 0;
};

// The command line of the runs compared; the second fee plan is the one
// the month blocks made ahead must follow too.
std::vector<std::string> arguments = {"a.qif", "a.rpt"};

template <typename Setup>
outcome run_once(const std::string& bytes, unsigned workers, Setup setup) {
  testing::fake_platform fake;
  fake.services.scan_workers = workers;
  fake.services.listing_workers = workers;
  fake.files.files["a.qif"] = bytes;
  setup(fake);
  outcome result;
  result.status = fake.run(arguments);
  result.console = fake.console.text();
  result.report = fake.report("a.rpt");
  result.figures = fake.console.figures;
  result.key_tests = fake.keyboard.tests;
  return result;
}

// Runs alone and with 1, 3 and 4 workers (four, the most by default, wait
// on the run in a ring with slots to spare, from which the run may take
// blocks apart itself); all must agree.
template <typename Setup>
void expect_same_runs(const std::string& bytes, Setup setup) {
  outcome alone = run_once(bytes, 0, setup);
  for (unsigned workers : {1u, 3u, 4u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    outcome ahead = run_once(bytes, workers, setup);
    EXPECT_EQ(ahead.status, alone.status);
    EXPECT_EQ(ahead.console, alone.console);
    EXPECT_TRUE(ahead.report == alone.report)
        << "reports differ, sizes " << ahead.report.size() << " and " << alone.report.size();
    EXPECT_EQ(ahead.figures, alone.figures);
    EXPECT_EQ(ahead.key_tests, alone.key_tests);
  }
}

void quiet_keyboard(testing::fake_platform& fake) {
  fake.keyboard.quiet = 37;
}

TEST(pipeline_workers, gives_the_same_run_over_many_shapes_of_export) {
  const export_shape shapes[] = {
      {1, 9000, false, 40, 0}, {2, 9000, true, 40, 0},      {3, 6000, false, 3000, 0},
      {4, 6000, true, 40, 25}, {5, 6000, false, 40, 4},     {6, 12000, true, 5, 200},
      {7, 3000, false, 40, 1}, {12, 9000, true, 40, 10, 3},
  };
  for (const export_shape& shape : shapes) {
    SCOPED_TRACE("seed " + std::to_string(shape.seed));
    std::string bytes = make_export(shape);
    ASSERT_GT(bytes.size(), 3u * 65536);
    expect_same_runs(bytes, quiet_keyboard);
    // Keys taken from a file: a test at every line.
    expect_same_runs(bytes, [](testing::fake_platform&) {});
  }
}

// Threads whose work begins only once they are let go, when the run is
// over: its workers never take a block.
class late_threads final : public thread_port {
 public:
  std::unique_ptr<helper_thread> start(std::function<void()> work) override {
    return std::make_unique<late_thread>(std::move(work));
  }

 private:
  class late_thread final : public helper_thread {
   public:
    explicit late_thread(std::function<void()> work)
        : m_thread([this, work = std::move(work)] {
            std::unique_lock lock(m_mutex);
            m_let_go.wait(lock, [this] { return m_go; });
            lock.unlock();
            work();
          }) {}
    ~late_thread() override {
      {
        std::lock_guard lock(m_mutex);
        m_go = true;
      }
      m_let_go.notify_one();
      m_thread.join();
    }

   private:
    std::mutex m_mutex;
    std::condition_variable m_let_go;
    bool m_go = false;
    std::thread m_thread;  // last: starts once the rest is made
  };
};

TEST(pipeline_workers, the_run_takes_every_block_apart_itself_when_its_workers_never_come) {
  std::string bytes = make_export({14, 9000, true, 40, 10});
  ASSERT_GT(bytes.size(), 3u * 65536);
  outcome alone = run_once(bytes, 0, quiet_keyboard);
  for (unsigned workers : {1u, 3u, 8u}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    late_threads late;
    outcome waited = run_once(bytes, workers, [&late](testing::fake_platform& fake) {
      quiet_keyboard(fake);
      fake.services.threads = &late;
    });
    EXPECT_EQ(waited.status, alone.status);
    EXPECT_EQ(waited.console, alone.console);
    EXPECT_TRUE(waited.report == alone.report);
  }
}

TEST(pipeline_workers, makes_the_month_blocks_of_either_fee_plan_the_same) {
  std::string bytes = make_export({13, 9000, false, 40, 0, 5});
  arguments = {"a.qif", "a.rpt", "/x"};
  expect_same_runs(bytes, quiet_keyboard);
  arguments = {"a.qif", "a.rpt"};
  expect_same_runs(bytes, quiet_keyboard);
}

// Tens of thousands of payees, their lines in the listing alike with and
// without workers.
TEST(pipeline_workers, lists_many_payees_the_same) {
  std::string bytes = make_export({14, 120000, true, 200000, 0});
  outcome alone = run_once(bytes, 0, quiet_keyboard);
  ASSERT_GT(std::count(alone.report.begin(), alone.report.end(), '\n'), 40000);
  expect_same_runs(bytes, quiet_keyboard);
}

TEST(pipeline_workers, ends_the_same_at_a_bang_line_a_ctrl_z_or_the_end_without_a_line_feed) {
  std::string bytes = make_export({8, 6000, true, 40, 0});
  std::size_t middle = bytes.size() / 2;
  std::size_t cut = bytes.find("\n^", middle) + 1;
  expect_same_runs(bytes.substr(0, cut) + "!Type:Cat\r\nD1/1/99\r\n^\r\n" + bytes.substr(cut),
                   quiet_keyboard);
  expect_same_runs(bytes.substr(0, cut) + "\x1a" + bytes.substr(cut), quiet_keyboard);
  expect_same_runs(bytes.substr(0, bytes.size() - 2), quiet_keyboard);
}

TEST(pipeline_workers, stops_the_same_at_a_key_a_signal_a_read_error_or_a_payee_without_memory) {
  std::string bytes = make_export({9, 8000, false, 400, 50});
  for (std::uint64_t test : {1ull, 2ull, 700ull, 1501ull, 4096ull, 9000ull, 20000ull}) {
    SCOPED_TRACE("ESC at test " + std::to_string(test));
    expect_same_runs(bytes, [test](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.keyboard.press_at_test(test, 'x');
      fake.keyboard.press_at_test(test + 1, 27);
    });
    expect_same_runs(bytes, [test](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.keyboard.signal_at_test(test, 15);
    });
  }
  for (std::uint64_t read : {1ull, 2ull, 3ull, 5ull, 8ull}) {
    SCOPED_TRACE("read " + std::to_string(read) + " fails");
    expect_same_runs(bytes, [read](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.files.fail_read_at = read;
    });
  }
  // Slots for the blocks refused from the first, second or third on: the
  // run goes on with fewer workers or alone, or, without the first, stops
  // for want of memory before any record.
  for (std::uint64_t slot : {1ull, 2ull, 3ull}) {
    SCOPED_TRACE("slot " + std::to_string(slot) + " on refused");
    expect_same_runs(bytes, [slot](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.memory.fail_slots_from = slot;
    });
  }
  // With thousands of payees, new ones come in every block, not only in the
  // first, which the run reads itself.
  std::string many_payees = make_export({11, 8000, false, 3000, 50});
  for (std::uint64_t node : {1ull, 57ull, 1200ull, 1900ull, 2500ull}) {
    SCOPED_TRACE("payee node " + std::to_string(node) + " fails");
    // Long stretches without a key test, so that the payee comes among
    // records taken together.
    expect_same_runs(many_payees, [node](testing::fake_platform& fake) {
      fake.keyboard.quiet = 5000;
      fake.memory.fail_node_at = node;
    });
  }
}

// Payees enough for the ledger to outgrow the caches: with workers, a payee
// without memory must still stop the run at the very payment, and a key or
// signal at the very line.
TEST(pipeline_workers, counts_many_payees_the_same) {
  std::string bytes = make_export({15, 90000, false, 1000000, 0, 40});
  for (std::uint64_t node : {16500ull, 21000ull, 27777ull}) {
    SCOPED_TRACE("payee node " + std::to_string(node) + " fails");
    for (std::uint32_t quiet : {37u, 5000u}) {
      expect_same_runs(bytes, [node, quiet](testing::fake_platform& fake) {
        fake.keyboard.quiet = quiet;
        fake.memory.fail_node_at = node;
      });
    }
  }
  for (std::uint64_t test : {2500ull, 2801ull}) {
    SCOPED_TRACE("ESC or a signal at test " + std::to_string(test));
    expect_same_runs(bytes, [test](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.keyboard.press_at_test(test, 27);
    });
    expect_same_runs(bytes, [test](testing::fake_platform& fake) {
      fake.keyboard.quiet = 37;
      fake.keyboard.signal_at_test(test, 15);
    });
  }
  outcome whole = run_once(bytes, 3, quiet_keyboard);
  EXPECT_EQ(whole.status, 0);
  EXPECT_NE(whole.report.find("Payees:"), std::string::npos);
}

TEST(pipeline_workers, report_writes_with_workers_are_the_same) {
  std::string bytes = make_export({10, 9000, true, 40, 0});
  auto background = [](testing::fake_platform& fake) {
    fake.keyboard.quiet = 37;
    fake.files.console = nullptr;
  };
  outcome alone = run_once(bytes, 0, quiet_keyboard);
  outcome ahead = run_once(bytes, 3, background);
  EXPECT_EQ(ahead.status, alone.status);
  EXPECT_EQ(ahead.console, alone.console);
  EXPECT_TRUE(ahead.report == alone.report);
  // A failed write is told; nothing is written behind it.
  for (std::uint64_t write : {1ull, 2ull, 3ull}) {
    SCOPED_TRACE("write " + std::to_string(write) + " fails");
    outcome failed = run_once(bytes, 3, [write, &background](testing::fake_platform& fake) {
      background(fake);
      fake.files.fail_write_at = write;
    });
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.console.find("Error: Cannot write output report file 'A.RPT'"),
              std::string::npos);
    EXPECT_EQ(alone.report.compare(0, failed.report.size(), failed.report), 0);
    EXPECT_LT(failed.report.size(), alone.report.size());
  }
}

}  // namespace
}  // namespace tolb

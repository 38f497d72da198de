// SPDX-License-Identifier: MIT
// Micro-benchmarks of the paths that every line or every payment takes: the
// cutting of the export into pieces, the whole line loop, the lead time's
// day span, the detail lines and the payee ledger. They print figures; the
// whole-program comparison with cp is bench/run_bench.py.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "run/progress.h"
#include "run/region_scan.h"
#include "run/run_state.h"
#include "run/scan.h"
#include "tolb/analysis.h"
#include "tolb/dates.h"
#include "tolb/export_stream.h"
#include "tolb/platform.h"
#include "tolb/record_apply.h"

namespace {

using namespace tolb;

// Services that cost nothing, so the figures are tolb's own.
class quiet_console final : public console_port {
 public:
  void write(std::string_view) override {}
  void set_high_intensity(bool) override {}
  void begin_progress_line(std::string_view) override {}
  void show_progress_figure(std::string_view) override {}
  void show_end_text(std::string_view) override {}
};

class idle_keyboard final : public keyboard_port {
 public:
  bool key_pressed() override { return false; }
  std::uint32_t quiet_lines() override { return 1024; }
  int read_key() override { return 0; }
  std::optional<int> wait_key() override { return std::nullopt; }
  int stop_signal() override { return 0; }
};

class fixed_clock final : public clock_port {
 public:
  civil_date today() override { return {1993, 1, 5}; }
};

class memory_file final : public input_file {
 public:
  explicit memory_file(const std::string& text) : m_text(text) {}
  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    std::size_t take = std::min(size, m_text.size() - m_at);
    std::memcpy(buffer, m_text.data() + m_at, take);
    m_at += take;
    return static_cast<std::ptrdiff_t>(take);
  }
  bool seek(std::uint64_t offset) override {
    m_at = std::min<std::size_t>(offset, m_text.size());
    return true;
  }
  std::uint64_t size() override { return m_text.size(); }

 private:
  const std::string& m_text;
  std::size_t m_at = 0;
};

class discarding_report final : public output_file {
 public:
  bool write(const char*, std::size_t size) override {
    benchmark::DoNotOptimize(size);
    return true;
  }
  bool empty() override { return true; }
  bool close() override { return true; }
};

class no_files final : public file_port {
 public:
  std::unique_ptr<input_file> open_export(const std::string&) override { return nullptr; }
  bool regular_file_exists(const std::string&) override { return false; }
  bool is_export(const std::string&) override { return false; }
  report_open_result open_report(const std::string&) override { return {}; }
  bool same_file(const std::string&, const std::string&) override { return false; }
  report_open_result open_further_output(const std::string&) override { return {}; }
};

class any_memory final : public memory_port {
 public:
  bool allow(allocation_kind, std::size_t) override { return true; }
};

struct quiet_platform {
  quiet_console console;
  idle_keyboard keyboard;
  fixed_clock clock;
  no_files files;
  any_memory memory;
  platform services{console, keyboard, clock, files, memory};
};

// A register of `records` records in the mix of a household account, with
// CR LF or LF line ends.
std::string make_export(std::size_t records, std::size_t payees, bool crlf) {
  const char* eol = crlf ? "\r\n" : "\n";
  std::string text = std::string("!Type:Bank") + eol;
  char line[160];
  for (std::size_t i = 0; i < records; ++i) {
    int day = static_cast<int>(i % 28) + 1;
    int month = static_cast<int>(i / 28 % 12) + 1;
    std::snprintf(line, sizeof line, "D%2d/%2d/93%sT-%zu.%02zu%sCX%s", month, day, eol,
                  10 + i % 900, i % 100, eol, eol);
    text += line;
    if (i % 5 < 2) {
      std::snprintf(line, sizeof line,
                    "NE-PMT%sPPAYEE %05zu POWER CO%sA%04zu-%03zu-1   %2d/%02d/93%sA10 MAIN ST%s",
                    eol, i % payees, eol, i % 10000, i % 1000, month, day > 3 ? day - 3 : day, eol,
                    eol);
    } else {
      std::snprintf(line, sizeof line, "N%zu%sPCORNER MARKET%sMGROCERIES%s", 1000 + i, eol, eol,
                    eol);
    }
    text += line;
    text += "^";
    text += eol;
  }
  return text;
}

// The pieces of an export, cut as the scanner gets them.
void bm_export_pieces(benchmark::State& state) {
  std::string text = make_export(20000, 1000, state.range(0) != 0);
  std::size_t pieces = 0;
  for (auto _ : state) {
    memory_file file(text);
    export_stream stream(file);
    std::string_view piece;
    while (stream.next_piece(piece) == piece_status::piece) {
      benchmark::DoNotOptimize(piece.data());
      ++pieces;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["pieces"] =
      benchmark::Counter(static_cast<double>(pieces), benchmark::Counter::kIsRate);
}
BENCHMARK(bm_export_pieces)->Arg(1)->Arg(0)->ArgName("crlf");

// The whole line loop: pieces, fields, records, detail lines and ledger, into
// a report that is thrown away.
void bm_line_loop(benchmark::State& state) {
  std::string text = make_export(20000, 1000, true);
  std::size_t lines = 0;
  for (auto _ : state) {
    quiet_platform quiet;
    run_state run(quiet.services);
    run.names.export_name = "BENCH.QIF";
    run.export_file = std::make_unique<memory_file>(text);
    run.export_reader.emplace(*run.export_file);
    run.report.pages.attach(std::make_unique<discarding_report>());
    std::string_view piece;
    run.export_reader->next_piece(piece);  // the header line
    scan_export(run);
    lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(bm_line_loop)->Unit(benchmark::kMillisecond);

// One worker's share of reading ahead: a block of the export taken apart
// into a record book, as each worker does for every block it reads.
void bm_region_scan(benchmark::State& state) {
  std::string text = make_export(20000, 1000, true);
  std::vector<char> block(export_stream::block_size + export_stream::block_tail, '\0');
  std::memcpy(block.data(), text.data() + 65536, export_stream::block_size);
  std::vector<book_position> positions(2048);
  std::vector<payment_item> payments(1024);
  std::vector<std::uint32_t> line_ends(2048);
  std::vector<char> book_text(96 * 1024 + 16);
  std::vector<month_run> months(64);
  std::vector<char> month_text(64 * k_month_block_room);
  std::vector<region_amount> amounts(2048);
  region_buffers room;
  room.book = {positions.data(), positions.size(), payments.data(),   payments.size(),
               line_ends.data(), line_ends.size(), book_text.data(),  book_text.size() - 16,
               months.data(),    months.size(),    month_text.data(), month_text.size()};
  room.amounts = amounts.data();
  room.amounts_size = amounts.size();
  std::size_t records = 0;
  export_region region;
  record_carry tail;
  for (auto _ : state) {
    // Taking a block apart writes into it, so each round has it copied in
    // anew, as the read of the file does.
    std::memcpy(block.data(), text.data() + 65536, export_stream::block_size);
    scan_region(block.data(), export_stream::block_size, room, region, tail);
    records += region.book.records;
    benchmark::DoNotOptimize(region);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * export_stream::block_size));
  state.counters["records"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(bm_region_scan);

const std::vector<std::pair<std::string, std::string>>& span_cases() {
  static const std::vector<std::pair<std::string, std::string>> cases = [] {
    std::vector<std::pair<std::string, std::string>> made;
    char later[16];
    char earlier[16];
    for (int i = 0; i < 1024; ++i) {
      std::snprintf(later, sizeof later, "%2d/%2d/%02d", i % 12 + 1, i % 28 + 1, i % 100);
      std::snprintf(earlier, sizeof earlier, "%d/%02d/%02d", i % 12 + 1, i % 25 + 1, i % 100);
      made.emplace_back(later, earlier);
    }
    return made;
  }();
  return cases;
}

// The lead time's span between a payment date and its transmission date.
void bm_day_span(benchmark::State& state) {
  const auto& cases = span_cases();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& c = cases[i++ & 1023];
    benchmark::DoNotOptimize(day_span(c.first, c.second));
  }
}
BENCHMARK(bm_day_span);

void bm_quick_day_span(benchmark::State& state) {
  const auto& cases = span_cases();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& c = cases[i++ & 1023];
    benchmark::DoNotOptimize(quick_day_span(c.first, c.second));
  }
}
BENCHMARK(bm_quick_day_span);

// One transmitted payment: classification, its detail line and the ledger.
void bm_detail_line(benchmark::State& state) {
  quiet_platform quiet;
  run_state run(quiet.services);
  run.report.pages.attach(std::make_unique<discarding_report>());
  run.report.pages.page_lines = 8;
  lone_record_book lone(run.ledger.key(), run.report.csv.is_open());
  for (auto _ : state) {
    qif_record& record = run.record;
    record.date.assign(" 1/15/93");
    record.amount_text.assign("1045.20");
    record.amount = 1045.2f;
    record.check_number.assign("E-PMT");
    record.payee.assign("NORTHERN POWER CO");
    record.address.assign("4417-093-1   1/11/93");
    record.cleared.assign("X");
    // No key test is due and the ledger has memory: the book comes back
    // but for the progress figures, which the benchmark leaves out.
    book_place place;
    line_budget budget;
    while (apply_record_book(run, lone.make(run, run.record.fields()), place, budget).event ==
           book_event::progress_due) {
    }
    run.record.reset();
  }
}
BENCHMARK(bm_detail_line);

// Payments spread over range(0) distinct payees.
void bm_add_payee(benchmark::State& state) {
  const std::size_t payees = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> names;
  for (std::size_t k = 0; k < payees; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "PAYEE %06zu POWER CO", k * 7919 % 1000003);
    names.emplace_back(name);
  }
  quiet_platform quiet;
  run_state run(quiet.services);
  std::size_t i = 0;
  for (auto _ : state) {
    count_payee(run.ledger, run.sys.memory, names[i], run.ledger.hash(names[i]), 12.5f);
    if (++i == payees) {
      i = 0;
    }
  }
  state.counters["payees"] = static_cast<double>(run.ledger.payee_count);
}
BENCHMARK(bm_add_payee)->Arg(100)->Arg(1000)->Arg(450000);

}  // namespace

BENCHMARK_MAIN();

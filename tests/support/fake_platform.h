// SPDX-License-Identifier: MIT
// Fakes of the platform services: a console that records its bytes, scripted
// keys, a fixed date, in-memory files, and failures on demand.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/standard_threads.h"
#include "tolb/platform.h"

namespace tolb::testing {

class fake_console final : public console_port {
 public:
  void write(std::string_view text) override { text_ += text; }
  void set_high_intensity(bool on) override { intensity_switches += on ? "+" : "-"; }
  void begin_progress_line(std::string_view lead) override {
    text_ += lead;
    ++positions_saved;
  }
  void show_progress_figure(std::string_view figure) override { figures.emplace_back(figure); }
  // Written as a pipe sees it: straight at the cursor.
  void show_end_text(std::string_view text) override { text_ += text; }

  const std::string& text() const { return text_; }

  std::vector<std::string> figures;
  std::string intensity_switches;
  int positions_saved = 0;

 private:
  std::string text_;
};

class fake_keyboard final : public keyboard_port {
 public:
  // The key becomes pressed at the given key test (counted from 1).
  void press_at_test(std::uint64_t test, int key) { m_presses[test].push_back(key); }
  // A stop signal arrives at the given key test.
  void signal_at_test(std::uint64_t test, int signal_number) {
    m_signal_test = test;
    m_signal = signal_number;
  }
  // Answers for the overwrite question, in order; nothing: no key can come.
  std::deque<std::optional<int>> answers;

  bool key_pressed() override {
    ++tests;
    if (m_signal_test != 0 && tests >= m_signal_test) {
      m_signal_now = m_signal;
    }
    if (auto found = m_presses.find(tests); found != m_presses.end()) {
      for (int key : found->second) {
        m_waiting.push_back(key);
      }
    }
    return m_signal_now != 0 || !m_waiting.empty();
  }
  // Every line is tested, so a press scripted for any test is met there;
  // unless `quiet` says how many lines pass untested after a test that found
  // nothing (the tests are then counted as made).
  std::uint32_t quiet_lines() override { return quiet; }
  std::uint32_t quiet = 0;
  int read_key() override {
    if (m_waiting.empty()) {
      return 0;
    }
    int key = m_waiting.front();
    m_waiting.pop_front();
    return key;
  }
  std::optional<int> wait_key() override {
    ++waits;
    if (answers.empty()) {
      return std::nullopt;
    }
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int stop_signal() override { return m_signal_now; }
  // A stop signal arrives now.
  void signal_now(int signal_number) { m_signal_now = signal_number; }

  std::uint64_t tests = 0;
  int waits = 0;

 private:
  std::map<std::uint64_t, std::vector<int>> m_presses;
  std::deque<int> m_waiting;
  std::uint64_t m_signal_test = 0;
  int m_signal = 0;
  int m_signal_now = 0;
};

class fake_clock final : public clock_port {
 public:
  civil_date today() override { return date; }
  civil_date date{1993, 1, 5};
};

// Files held in memory. Exports are read from `files`; reports are written
// into it. Failures can be asked for at the k-th read or write.
class fake_files final : public file_port {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  // Other names of the same file (hard or symbolic links): alias -> target.
  std::map<std::string, std::string> aliases;

  std::uint64_t fail_read_at = 0;   // k-th read of the export fails
  std::uint64_t fail_write_at = 0;  // k-th write of the report fails
  std::uint64_t fail_seek_at = 0;   // k-th repositioning of the export fails
  bool fail_close = false;
  // A stop signal with this number comes while the report is being opened
  // (a FIFO waiting for its reader), and the open fails as an interrupted
  // one does.
  int signal_while_opening_report = 0;
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::uint64_t seeks = 0;
  std::uint64_t closes = 0;
  std::uint64_t emptied = 0;
  int reports_opened = 0;

  // What each read of the export asked for and got, so a test can tell
  // which bytes had been delivered before a failure it injects.
  struct read_entry {
    std::uint64_t offset = 0;
    std::ptrdiff_t got = 0;
    int reports_opened = 0;  // reports open by then: 0 while the check runs
  };
  std::vector<read_entry> read_log;
  // The size of each report write, failed ones included.
  std::vector<std::size_t> write_sizes;
  // For each report write: whether the console showed the scan done by then.
  // Not made when the report is written by a thread of its own, which must
  // not look at the console the run writes meanwhile.
  std::vector<bool> writes_after_scan;
  const fake_console* console = nullptr;
  fake_keyboard* keyboard = nullptr;

  std::unique_ptr<input_file> open_export(const std::string& path) override;
  bool regular_file_exists(const std::string& path) override {
    return files.count(resolve(path)) != 0;
  }
  bool is_export(const std::string& path) override {
    return !m_export.empty() && resolve(path) == m_export;
  }
  report_open_result open_report(const std::string& path) override;
  bool same_file(const std::string& first, const std::string& second) override {
    return files.count(resolve(first)) != 0 && resolve(first) == resolve(second);
  }
  report_open_result open_further_output(const std::string& path) override;

  std::string resolve(const std::string& path) const {
    auto alias = aliases.find(path);
    return alias == aliases.end() ? path : alias->second;
  }

 private:
  report_open_result open_output(const std::string& path, bool further);

  std::string m_export;
  // The outputs opened since the report, in order.
  std::vector<std::string> m_outputs;
};

class fake_memory final : public memory_port {
 public:
  std::uint64_t fail_node_at = 0;  // k-th payee node is refused
  bool fail_listing = false;
  // Listing allocations beyond this many are refused.
  std::uint64_t listing_allowed = ~std::uint64_t{0};
  std::uint64_t listings = 0;
  std::uint64_t nodes = 0;
  std::uint64_t fail_slots_from = 0;  // the k-th slot and all after are refused
  std::uint64_t slots = 0;

  bool allow(allocation_kind kind, std::size_t) override {
    if (kind == allocation_kind::payee_node) {
      return ++nodes != fail_node_at;
    }
    if (kind == allocation_kind::scan_slot) {
      return fail_slots_from == 0 || ++slots < fail_slots_from;
    }
    return !fail_listing && ++listings <= listing_allowed;
  }
};

// All fakes together, with a run over a command line.
struct fake_platform {
  fake_platform() {
    files.console = &console;
    files.keyboard = &keyboard;
  }
  fake_platform(const fake_platform&) = delete;
  fake_platform& operator=(const fake_platform&) = delete;

  fake_console console;
  fake_keyboard keyboard;
  fake_clock clock;
  fake_files files;
  fake_memory memory;
  standard_thread_port threads;
  // Workers, when a test asks for them, for every export however short.
  platform services{console, keyboard, clock, files, memory, &threads, 0, 0, 0};

  // Runs tolb with the arguments after the program name; returns the status.
  int run(const std::vector<std::string>& arguments);
  // The report as written (empty when none).
  std::string report(const std::string& path = "Tolb.rpt") const {
    auto found = files.files.find(path);
    return found == files.files.end() ? std::string() : found->second;
  }
};

// The export: a header and the given lines, with LF line ends.
std::string export_text(std::initializer_list<std::string_view> lines);

}  // namespace tolb::testing

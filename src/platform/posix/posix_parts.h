// SPDX-License-Identifier: MIT
// The POSIX implementations of the platform interfaces.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/figure_on_screen.h"
#include "platform/key_pacing.h"
#include "tolb/platform.h"

namespace tolb {
class background_writer;
}

namespace tolb::posix {

class posix_console final : public console_port {
 public:
  posix_console();
  void write(std::string_view text) override;
  void set_high_intensity(bool on) override;
  void begin_progress_line(std::string_view lead) override;
  void show_progress_figure(std::string_view figure) override;
  void show_end_text(std::string_view text) override;

 private:
  // Writes the lead and saves the position behind it (on a line of its
  // own when the widest figure would not fit behind the lead).
  void take_position();
  // True when the saved position no longer stands where the screen does:
  // the process came back to the foreground since, or left the line while
  // in the background.
  bool position_moved();

  bool m_terminal;
  // The progress line is begun and has no end text yet.
  bool m_line_open = false;
  // The process was found in the background since the position was taken:
  // nothing was written at it, and the shell's lines may stand below it.
  bool m_left_behind = false;
  std::string m_lead;
  figure_on_screen m_figure;
};

class posix_keyboard final : public keyboard_port {
 public:
  // A key sent as an escape sequence (an arrow, a function key): one key that
  // is not ESC.
  static constexpr int k_sequence_key = 0x100;

  posix_keyboard();
  bool key_pressed() override;
  std::uint32_t quiet_lines() override;
  int read_key() override;
  std::optional<int> wait_key() override;
  int stop_signal() override;

 private:
  enum class source { none, terminal, file, stream };
  // Reads what can be had within the timeout (-1: as long as it takes); true
  // when bytes arrived.
  bool fill(int timeout_ms);
  // Sleeps until standard input is readable or a signal arrives; true for
  // the former.
  bool wait_for_input();
  bool has_byte() const { return m_next < m_size; }
  int peek_byte() const { return static_cast<unsigned char>(m_bytes[m_next]); }
  int take_byte() { return static_cast<unsigned char>(m_bytes[m_next++]); }
  bool byte_within(int timeout_ms);
  int take_key();
  void skip_escape_sequence(int introducer);

  source m_source = source::none;
  bool m_ended = false;
  char m_bytes[4096];
  std::size_t m_next = 0;
  std::size_t m_size = 0;
  key_pacing m_pacing;
};

class posix_clock final : public clock_port {
 public:
  civil_date today() override;

 private:
  // The local date is asked for on every report page; the time zone rules
  // are worked through once a second at most.
  std::time_t m_second = -1;
  civil_date m_today;
};

class posix_files final : public file_port {
 public:
  std::unique_ptr<input_file> open_export(const std::string& path) override;
  bool regular_file_exists(const std::string& path) override;
  bool is_export(const std::string& path) override;
  report_open_result open_report(const std::string& path) override;
  bool same_file(const std::string& first, const std::string& second) override;
  report_open_result open_further_output(const std::string& path) override;
  // From now on outputs are written by a thread of their own.
  void write_in_background(thread_port& threads) { m_background = &threads; }

 private:
  thread_port* m_background = nullptr;
  // The thread that writes the outputs, while one of them lives.
  std::weak_ptr<background_writer> m_writer;
  report_open_result open_output(const std::string& path, bool further);

  bool m_have_export = false;
  dev_t m_export_device = 0;
  ino_t m_export_inode = 0;
  // The outputs opened since the report, in order.
  std::vector<std::pair<dev_t, ino_t>> m_outputs;
};

class posix_memory final : public memory_port {
 public:
  bool allow(allocation_kind, std::size_t) override { return true; }
};

// Helper threads of POSIX threads, on small stacks of a fixed size.
class posix_threads final : public thread_port {
 public:
  std::unique_ptr<helper_thread> start(std::function<void()> work) override;
};

// The processors this process may run on: its affinity, and any cgroup
// quota.
unsigned usable_processors();

}  // namespace tolb::posix

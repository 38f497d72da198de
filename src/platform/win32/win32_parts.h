// SPDX-License-Identifier: MIT
// The Windows implementations of the platform interfaces.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/figure_on_screen.h"
#include "platform/key_pacing.h"
#include "tolb/platform.h"

namespace tolb::win32 {

// The wide form of a UTF-8 path, for the wide file API.
std::wstring wide_path(const std::string& path);

class win32_console final : public console_port {
 public:
  win32_console();
  ~win32_console() override;
  win32_console(const win32_console&) = delete;
  win32_console& operator=(const win32_console&) = delete;

  void write(std::string_view text) override;
  void set_high_intensity(bool on) override;
  void begin_progress_line(std::string_view lead) override;
  void show_progress_figure(std::string_view figure) override;
  void show_end_text(std::string_view text) override;

 private:
  void write_bytes(std::string_view bytes);
  void rewrite_at_progress(std::string_view text);

  HANDLE m_handle;
  bool m_console = false;
  bool m_cp437 = false;
  UINT m_start_code_page = 0;
  WORD m_start_attribute = 0;
  COORD m_progress{};
  figure_on_screen m_figure;
};

// A key that is not a character (an arrow, a function key): one key, never
// ESC.
inline constexpr int k_extended_key = 0x100;

// The key a console key event stands for: ESC (27), the character typed, or
// k_extended_key; nothing for a release or a modifier alone.
std::optional<int> console_key(const KEY_EVENT_RECORD& key);

class win32_keyboard final : public keyboard_port {
 public:
  win32_keyboard();
  ~win32_keyboard() override;
  win32_keyboard(const win32_keyboard&) = delete;
  win32_keyboard& operator=(const win32_keyboard&) = delete;

  bool key_pressed() override;
  std::uint32_t quiet_lines() override;
  int read_key() override;
  std::optional<int> wait_key() override;
  int stop_signal() override;

 private:
  enum class source { none, console, file, pipe };
  // Takes what can be had within the timeout (INFINITE: as long as it
  // takes, or until a stop request); true when keys arrived.
  bool look(DWORD timeout_ms);
  bool look_console(DWORD timeout_ms);
  bool look_pipe(DWORD timeout_ms);
  bool look_file();

  struct pipe_reader;
  HANDLE m_handle;
  std::shared_ptr<pipe_reader> m_pipe;
  source m_source = source::none;
  bool m_ended = false;
  DWORD m_start_mode = 0;
  std::deque<int> m_keys;
  key_pacing m_pacing;
};

class win32_clock final : public clock_port {
 public:
  civil_date today() override;
};

// A file is known by its volume and its index on it, whatever the spelling
// of its name (case, short names, links).
struct file_identity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const file_identity&) const = default;
};

class win32_files final : public file_port {
 public:
  std::unique_ptr<input_file> open_export(const std::string& path) override;
  bool regular_file_exists(const std::string& path) override;
  bool is_export(const std::string& path) override;
  report_open_result open_report(const std::string& path) override;
  bool same_file(const std::string& first, const std::string& second) override;
  report_open_result open_further_output(const std::string& path) override;

 private:
  report_open_result open_output(const std::string& path, bool further);

  bool m_have_export = false;
  file_identity m_export{};
  // The outputs opened since the report, in order.
  std::vector<file_identity> m_outputs;
};

class win32_memory final : public memory_port {
 public:
  bool allow(allocation_kind, std::size_t) override { return true; }
};

// Stop requests from the console (Ctrl-C, Ctrl-Break, the window closed),
// as the signal numbers a POSIX run would see.
void install_stop_handler();
// The first stop request noted, or 0.
int pending_stop_signal();
// Signalled once a stop request has been noted, so that waits end.
HANDLE stop_event();
// Notes a console event as a stop request; true when it is one. The console
// calls it on its own thread.
bool note_console_event(DWORD event);
// Lets a console that is being closed end the process: called when the run
// is over.
void run_finished();

}  // namespace tolb::win32

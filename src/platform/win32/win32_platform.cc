// SPDX-License-Identifier: MIT
#include "tolb/win32_platform.h"

#include <atomic>
#include <bit>
#include <csignal>
#include <cstdlib>

#include "platform/standard_threads.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_parts.h"
#include "tolb/thread_policy.h"

// After windows.h, which it builds on.
#include <shellapi.h>

namespace tolb {
namespace win32 {
namespace {

// The numbers a POSIX run ends with, so that the exit statuses agree:
// Ctrl-C and Ctrl-Break stop as SIGINT does, a closed window as SIGHUP.
constexpr int k_interrupt = SIGINT;
constexpr int k_hangup = SIGHUP;
// Windows ends the process this long after a close event at the latest;
// the handler waits for the run's own end within that time.
constexpr DWORD k_close_grace_ms = 4000;

// The console calls the handler on a thread of its own.
std::atomic<int> g_stop_signal{0};
HANDLE g_stop_event = nullptr;
HANDLE g_finished_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (!note_console_event(event)) {
    return FALSE;
  }
  if (event == CTRL_CLOSE_EVENT && g_finished_event != nullptr) {
    // Returning ends the process at once; first let the run write its lines
    // and the rest of the report.
    WaitForSingleObject(g_finished_event, k_close_grace_ms);
  }
  return TRUE;
}

}  // namespace

bool note_console_event(DWORD event) {
  int signal_number = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      signal_number = k_interrupt;
      break;
    case CTRL_CLOSE_EVENT:
      signal_number = k_hangup;
      break;
    default:
      return false;
  }
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal_number);
  if (g_stop_event != nullptr) {
    SetEvent(g_stop_event);
  }
  return true;
}

void install_stop_handler() {
  if (g_stop_event == nullptr) {
    g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_finished_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

int pending_stop_signal() {
  return g_stop_signal.load();
}

HANDLE stop_event() {
  return g_stop_event;
}

void run_finished() {
  if (g_finished_event != nullptr) {
    SetEvent(g_finished_event);
  }
}

civil_date win32_clock::today() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay};
}

}  // namespace win32

struct win32_platform::parts {
  win32::win32_console console;
  win32::win32_keyboard keyboard;
  win32::win32_clock clock;
  win32::win32_files files;
  win32::win32_memory memory;
  standard_thread_port threads;
};

namespace {

// The processors of the process's affinity mask.
unsigned usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return 1;
}

}  // namespace

win32_platform::win32_platform() {
  win32::install_stop_handler();
  m_parts = std::make_unique<parts>();
  const char* setting = std::getenv("TOLB_WORKERS");
  unsigned processors = usable_processors();
  unsigned workers = thread_policy::scan_workers(setting, processors);
  m_services = std::make_unique<platform>(
      platform{m_parts->console, m_parts->keyboard, m_parts->clock, m_parts->files, m_parts->memory,
               &m_parts->threads, workers, thread_policy::listing_workers(setting, processors),
               thread_policy::k_least_export_for_workers});
}

win32_platform::~win32_platform() {
  m_services.reset();
  m_parts.reset();
  win32::run_finished();
}

std::vector<std::string> win32_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) {
      std::wstring_view argument(wide[i]);
      arguments.push_back(win32::to_utf8(std::u16string(argument.begin(), argument.end())));
    }
  } else {
    arguments.assign(argv, argv + argc);
  }
  if (wide != nullptr) {
    LocalFree(wide);
  }
  return arguments;
}

}  // namespace tolb

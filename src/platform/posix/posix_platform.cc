// SPDX-License-Identifier: MIT
#include "tolb/posix_platform.h"

#include <pthread.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <ctime>

#include "../scan_workers.h"
#include "posix_parts.h"
#include "posix_terminal.h"

namespace tolb {

civil_date posix::posix_clock::today() {
  std::time_t now = std::time(nullptr);
  if (now != m_second) {
    std::tm local = {};
    localtime_r(&now, &local);
    m_today = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    m_second = now;
  }
  return m_today;
}

namespace {

// The run's signals are for the thread that runs it, whose key test sees
// them; a thread reading ahead only blocks them.
void keep_signals_away() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// The threads of a run wait for each other in pauses of tens of
// microseconds (waking one costs more on a virtual machine); the system's
// usual slack of 50 microseconds on every timed sleep would stretch each
// pause to several times its length. Threads started later inherit it.
void sleep_on_time() {
#if defined(__linux__) && defined(PR_SET_TIMERSLACK)
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace

struct posix_platform::parts {
  posix::posix_console console;
  posix::posix_keyboard keyboard;
  posix::posix_clock clock;
  posix::posix_files files;
  posix::posix_memory memory;
};

posix_platform::posix_platform() {
  posix::install_signal_handlers();
  posix::enter_key_mode();
  sleep_on_time();
  m_parts = std::make_unique<parts>();
  m_services = std::make_unique<platform>(
      platform{m_parts->console, m_parts->keyboard, m_parts->clock, m_parts->files, m_parts->memory,
               default_scan_workers(), default_scan_workers() > 0, keep_signals_away});
}

posix_platform::~posix_platform() {
  posix::leave_key_mode();
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/posix_platform.h"

#include <pthread.h>
#include <signal.h>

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
  m_parts = std::make_unique<parts>();
  m_services = std::make_unique<platform>(
      platform{m_parts->console, m_parts->keyboard, m_parts->clock, m_parts->files, m_parts->memory,
               default_scan_workers(), default_scan_workers() > 0, keep_signals_away});
}

posix_platform::~posix_platform() {
  posix::leave_key_mode();
}

}  // namespace tolb

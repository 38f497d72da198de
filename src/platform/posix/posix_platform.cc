// SPDX-License-Identifier: MIT
#include "tolb/posix_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"
#include "tolb/thread_policy.h"

namespace tolb {
namespace {

// A standard stream closed at the start is taken as /dev/null, before
// anything else opens a descriptor: otherwise the wake-up pipe, the export
// or a report would take its number, and the keyboard would wait on the
// run's own pipe or the console write into a file.
void fill_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number: this one, as those below it are open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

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

struct posix_platform::parts {
  posix::posix_console console;
  posix::posix_keyboard keyboard;
  posix::posix_clock clock;
  posix::posix_files files;
  posix::posix_memory memory;
  posix::posix_threads threads;
};

posix_platform::posix_platform() {
  fill_closed_standard_streams();
  posix::install_signal_handlers();
  posix::enter_key_mode();
  m_parts = std::make_unique<parts>();
  const char* setting = std::getenv("TOLB_WORKERS");
  unsigned processors = posix::usable_processors();
  unsigned workers = thread_policy::scan_workers(setting, processors);
  // With workers beside it the run is the limit, and writing the report
  // out is a large part of its work.
  if (workers >= thread_policy::k_workers_for_background_writes) {
    m_parts->files.write_in_background(m_parts->threads);
  }
  m_services = std::make_unique<platform>(
      platform{m_parts->console, m_parts->keyboard, m_parts->clock, m_parts->files, m_parts->memory,
               &m_parts->threads, workers, thread_policy::listing_workers(setting, processors),
               thread_policy::k_least_export_for_workers});
}

posix_platform::~posix_platform() {
  posix::leave_key_mode();
}

}  // namespace tolb

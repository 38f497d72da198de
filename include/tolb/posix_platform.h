// SPDX-License-Identifier: MIT
// The platform services on POSIX systems: console on standard output, keys
// from standard input (a terminal in non-canonical mode while the run lasts),
// the local date, and the files.
#pragma once

#include <memory>

#include "tolb/platform.h"

namespace tolb {

class posix_platform {
 public:
  // Installs the signal handlers and, for a terminal in the foreground, puts
  // it in non-canonical no-echo mode.
  posix_platform();
  // Gives the terminal back as it was found.
  ~posix_platform();
  posix_platform(const posix_platform&) = delete;
  posix_platform& operator=(const posix_platform&) = delete;

  platform& services() { return *m_services; }

 private:
  struct parts;
  std::unique_ptr<parts> m_parts;
  std::unique_ptr<platform> m_services;
};

}  // namespace tolb

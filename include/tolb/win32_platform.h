// SPDX-License-Identifier: MIT
// The platform services on Windows: console output through the console API
// (plain bytes when standard output is redirected), keys through the console
// input API, the local date, and the files under their wide names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tolb/platform.h"

namespace tolb {

class win32_platform {
 public:
  // Takes Ctrl-C, Ctrl-Break and the closing of the console window as stop
  // requests, and puts a console input in the mode the run reads keys in.
  win32_platform();
  // Gives the console its input mode and output code page back.
  ~win32_platform();
  win32_platform(const win32_platform&) = delete;
  win32_platform& operator=(const win32_platform&) = delete;

  platform& services() { return *m_services; }

 private:
  struct parts;
  std::unique_ptr<parts> m_parts;
  std::unique_ptr<platform> m_services;
};

// The arguments as the user typed them, in UTF-8, read from the wide command
// line (the narrow argv holds them in the ANSI code page, which loses
// characters); the narrow ones when the wide line cannot be had.
std::vector<std::string> win32_arguments(int argc, char** argv);

}  // namespace tolb

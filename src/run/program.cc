// SPDX-License-Identifier: MIT
// The tolb executable: the system's services and the arguments, handed to
// the run.
#include <string>
#include <string_view>
#include <vector>

#include "tolb/run.h"
#ifdef _WIN32
#include "tolb/win32_platform.h"
#else
#include "tolb/posix_platform.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The file names as typed, in UTF-8, rather than in the ANSI code page.
  std::vector<std::string> typed = tolb::win32_arguments(argc, argv);
  std::vector<std::string_view> arguments(typed.begin(), typed.end());
  tolb::win32_platform platform;
#else
  std::vector<std::string_view> arguments(argv, argv + argc);
  tolb::posix_platform platform;
#endif
  return tolb::main(platform.services(), arguments);
}

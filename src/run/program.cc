// SPDX-License-Identifier: MIT
// The tolb executable: the system's services and the arguments, handed to
// the run.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "run/main.h"
#ifdef _WIN32
#include "tolb/win32_platform.h"
#else
#include "tolb/posix_platform.h"
#endif

namespace {

// Under a tight memory limit even the object of an exception can be out of
// reach, and the library then ends the process with no exception under
// way: that is the memory stop, told with the bytes at hand.
[[noreturn]] void on_terminate() {
  if (!std::current_exception()) {
    static constexpr char k_no_memory[] =
        "\r\nError: Memory allocation failure!\r\n\r\nProgram terminated!";
    std::fwrite(k_no_memory, 1, sizeof k_no_memory - 1, stdout);
    std::fflush(stdout);
    std::_Exit(1);
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(on_terminate);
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

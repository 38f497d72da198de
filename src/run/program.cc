// SPDX-License-Identifier: MIT
// The tolb executable: the POSIX services and the arguments, handed to the
// run.
#include <string_view>
#include <vector>

#include "tolb/posix_platform.h"
#include "tolb/run.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv, argv + argc);
  tolb::posix_platform platform;
  return tolb::main(platform.services(), arguments);
}

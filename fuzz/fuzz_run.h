// SPDX-License-Identifier: MIT
// One whole run over fuzzer bytes: the first bytes choose the command line,
// the keys, the date and an injected fault; the rest is the export. Shared by
// the libFuzzer target and the unit test that replays the corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolb::fuzzing {

// Bytes in front of the export that steer the run.
inline constexpr std::size_t k_control_size = 7;

struct fuzz_outcome {
  int status = 0;
  // Empty when the run kept every promise checked; otherwise what broke.
  std::string problem;
};

// Runs tolb in-process on the fake platform and checks what it left behind:
// its status, its last console lines, the export untouched, and a report that
// is whole or, after a stop, a prefix of the report of the same run without
// keys and faults.
fuzz_outcome run_fuzz_input(const std::uint8_t* data, std::size_t size);

}  // namespace tolb::fuzzing

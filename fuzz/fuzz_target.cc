// SPDX-License-Identifier: MIT
// libFuzzer entry: a broken promise is a crash, so the fuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolb::fuzzing::fuzz_outcome outcome = tolb::fuzzing::run_fuzz_input(data, size);
  if (!outcome.problem.empty()) {
    std::fprintf(stderr, "tolb fuzz: %s (status %d)\n", outcome.problem.c_str(), outcome.status);
    std::abort();
  }
  return 0;
}

// SPDX-License-Identifier: MIT
// Every seed of the fuzz corpus and every input the fuzzer once broke the
// program with, run through the same harness as the fuzz target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_run.h"

namespace tolb {
namespace {

std::vector<std::filesystem::path> inputs_in(const char* folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TOLB_FUZZ_DIR) / folder)) {
    if (entry.is_regular_file()) {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

void replay(const char* folder) {
  std::vector<std::filesystem::path> inputs = inputs_in(folder);
  ASSERT_FALSE(inputs.empty()) << folder;
  for (const std::filesystem::path& path : inputs) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzzing::fuzz_outcome outcome =
        fuzzing::run_fuzz_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(outcome.problem, "");
  }
}

TEST(fuzz_replay, findings) {
  replay("regressions");
}

TEST(fuzz_replay, seed_corpus) {
  replay("corpus");
}

}  // namespace
}  // namespace tolb

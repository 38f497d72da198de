// SPDX-License-Identifier: MIT
// The run as the analysis sees it, for tests of the analysis alone: it
// counts the calls, and its memory stop throws as the run's does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolb/messages.h"
#include "tolb/run_calls.h"

namespace tolb::testing {

struct fake_run_calls : run_calls {
  int progress_shown = 0;
  std::vector<std::string> end_marks;

  void test_keys(std::uint32_t& quiet, std::uint32_t /*lines*/) override { quiet = 0; }
  void show_progress() override { ++progress_shown; }
  void show_end_mark(std::string_view mark) override { end_marks.emplace_back(mark); }
  bool give_back_helpers() override { return false; }
  [[noreturn]] void stop_no_memory() override { throw run_stop(k_status_error); }
};

}  // namespace tolb::testing

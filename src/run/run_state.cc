// SPDX-License-Identifier: MIT
// The run's answers to the analysis's calls.
#include "tolb/run_state.h"

#include "tolb/key_test.h"
#include "tolb/messages.h"
#include "tolb/progress.h"

namespace tolb {

void run_state::test_keys(std::uint32_t& quiet, std::uint32_t lines) {
  tolb::pass_lines(*this, quiet, lines);
}

void run_state::show_progress() {
  tolb::show_progress(*this);
}

void run_state::show_end_mark(std::string_view mark) {
  // What the outputs wrote before the mark must have reached their files.
  settle_outputs(*this);
  sys.console.show_end_text(mark);
}

bool run_state::give_back_helpers() {
  return tolb::give_back_helpers(*this);
}

void run_state::stop_no_memory() {
  tolb::stop_no_memory(*this);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The key test of the scan: one key at most for each line read.
#include "tolb/key_test.h"

#include "tolb/messages.h"

namespace tolb {
namespace {

// One key at most is taken per line; ESC stops the run, other keys are
// dropped. `quiet` counts down the lines that the keyboard said need no test,
// so that the common line costs a decrement rather than a call through the
// interface.
void take_key(run_state& run, std::uint32_t& quiet) {
  if (quiet > 0) {
    --quiet;
    return;
  }
  keyboard_port& keyboard = run.sys.keyboard;
  if (!keyboard.key_pressed()) {
    quiet = keyboard.quiet_lines();
    return;
  }
  check_stop_signal(run);
  if (keyboard.read_key() == k_escape) {
    stop_by_user(run);
  }
}

}  // namespace

void pass_lines(run_state& run, std::uint32_t& quiet, std::uint32_t lines) {
  while (lines > 0) {
    if (quiet >= lines) {
      quiet -= lines;
      return;
    }
    lines -= quiet;
    quiet = 0;
    take_key(run, quiet);
    --lines;
  }
}

}  // namespace tolb

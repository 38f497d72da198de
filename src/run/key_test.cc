// SPDX-License-Identifier: MIT
// The key test of the scan: one key at most for each line read.
#include "run/key_test.h"

#include "run/messages.h"

namespace tolb {
namespace {

// One key at most is taken per line; ESC stops the run, other keys are
// dropped. The budget is the lines that the keyboard said need no test, so
// that the common line costs a decrement rather than a call through the
// interface.
void take_key(run_console& console, line_budget& budget) {
  if (budget.left > 0) {
    --budget.left;
    return;
  }
  keyboard_port& keyboard = console.keyboard;
  if (!keyboard.key_pressed()) {
    budget.left = keyboard.quiet_lines();
    return;
  }
  check_stop_signal(console);
  if (keyboard.read_key() == k_escape) {
    stop_by_user(console);
  }
}

}  // namespace

void spend_line_budget(run_console& console, line_budget& budget, std::uint32_t lines) {
  while (lines > 0) {
    if (budget.left >= lines) {
      budget.left -= lines;
      return;
    }
    lines -= budget.left;
    budget.left = 0;
    take_key(console, budget);
    --lines;
  }
}

}  // namespace tolb

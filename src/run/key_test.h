// SPDX-License-Identifier: MIT
// The key test of the scan.
#pragma once

#include <cstdint>

#include "run/run_console.h"
#include "tolb/record_apply.h"

namespace tolb {

// Spends the line budget on `lines` export lines in a row, testing for a
// key where it runs out as the scan would line by line: one key at most
// per line, ESC stops the run; where no key was pressed the keyboard
// renews the budget.
void spend_line_budget(run_console& console, line_budget& budget, std::uint32_t lines);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The key test of the scan.
#pragma once

#include <cstdint>

#include "tolb/run_state.h"

namespace tolb {

// The key tests of `lines` export lines in a row, made as the scan makes
// them line by line: one key at most per line, ESC stops the run. `quiet`
// counts down the lines the keyboard said need no test.
void pass_lines(run_state& run, std::uint32_t& quiet, std::uint32_t lines);

}  // namespace tolb

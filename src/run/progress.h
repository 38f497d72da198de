// SPDX-License-Identifier: MIT
// The progress figure of the scan.
#pragma once

#include "run/run_state.h"

namespace tolb {

// Rewrites the progress figure on the console.
void show_progress(run_state& run);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The progress figure of the scan.
#pragma once

#include "run/run_console.h"
#include "tolb/run_totals.h"

namespace tolb {

// Rewrites the progress figure on the console.
void show_progress(run_console& console, const run_totals& totals);

}  // namespace tolb

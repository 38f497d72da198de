// SPDX-License-Identifier: MIT
#include "run/run_state.h"

namespace tolb {

// Binds the console to members declared, and so constructed, before it.
run_state::run_state(platform& services)
    : analysis_state(services), console(services, outputs, html, report.csv, names) {}

}  // namespace tolb

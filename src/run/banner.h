// SPDX-License-Identifier: MIT
// The banner, the version lines and the usage screen.
#pragma once

#include "run/run_state.h"

namespace tolb {

void show_banner(run_state& run);
// The banner's two lines without the blank line before them (--version).
void show_version(run_state& run);
void show_usage(run_state& run);

}  // namespace tolb

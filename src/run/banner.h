// SPDX-License-Identifier: MIT
// The banner, the version lines and the usage screen.
#pragma once

#include "run/run_console.h"

namespace tolb {

void show_banner(run_console& console);
// The banner's two lines without the blank line before them (--version).
void show_version(run_console& console);
void show_usage(run_console& console);

}  // namespace tolb

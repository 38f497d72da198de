// SPDX-License-Identifier: MIT
// The analysis's state, made once for a run.
#include "tolb/analysis.h"

namespace tolb {

analysis_state::analysis_state(platform& services) : sys(services) {
  // The page headers show the date and time the run began.
  report.pages.clock = &services.clock;
}

}  // namespace tolb

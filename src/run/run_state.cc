// SPDX-License-Identifier: MIT
#include "tolb/run_state.h"

namespace tolb {

run_state::run_state(platform& services) : analysis_state(services) {}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// Helper threads from the standard library, for systems with no signals to
// keep away from them, and for tests.
#pragma once

#include <optional>

#include "tolb/platform.h"

namespace tolb {

class standard_thread_port final : public thread_port {
 public:
  std::unique_ptr<helper_thread> start(std::function<void()> work) override;
};

// How many threads take the export apart beside the run, given the
// processors the process may use: none when the run would have none to
// spare, and no more than the run can keep busy.
unsigned scan_workers_for(unsigned processors);
// From this many workers on, the outputs are written out by a thread of
// their own.
inline constexpr unsigned k_workers_for_background_writes = 4;
// The number set by TOLB_WORKERS in the environment (the text of that
// variable, or null when it is not set); nothing when it is not set or not
// a number.
std::optional<unsigned> scan_workers_from(const char* setting);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// Work cut into parts that run side by side and are waited for together:
// threads are started for the parts, and joined, and nothing waits on
// anything else in between.
#pragma once

#include <functional>

#include "tolb/platform.h"

namespace tolb {

inline constexpr unsigned k_most_parts = 16;

// Runs work(0) up to work(parts - 1), at most k_most_parts of them: the
// parts after the first in helper threads from `threads` as far as those can
// be had, the others on the calling thread, and returns once all have
// returned. `work` must not throw.
void fork_join(thread_port* threads, unsigned parts, const std::function<void(unsigned)>& work);

}  // namespace tolb

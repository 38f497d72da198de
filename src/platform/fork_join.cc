// SPDX-License-Identifier: MIT
#include "tolb/fork_join.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace tolb {

// Runs part 0 on the calling thread and the others on helpers; parts left without a helper follow
// on the caller.
void fork_join(thread_port* threads, unsigned parts, const std::function<void(unsigned)>& work) {
  parts = std::min(parts, k_most_parts);
  // Destroyed last, so every helper is joined before this returns.
  std::array<std::unique_ptr<helper_thread>, k_most_parts> helpers;
  // When part 3 of 4 gets no helper this stays 3, and the caller runs 0, then 3.
  unsigned left_to_run = 1;
  for (unsigned part = 1; threads != nullptr && part < parts; ++part) {
    try {
      helpers[part] = threads->start([&work, part] { work(part); });
    } catch (const std::bad_alloc&) {
    }
    if (!helpers[part]) {
      break;
    }
    left_to_run = part + 1;
  }
  // Runs even when `parts` is 0.
  work(0);
  for (unsigned part = left_to_run; part < parts; ++part) {
    work(part);
  }
}

}  // namespace tolb

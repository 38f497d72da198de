// SPDX-License-Identifier: MIT
// How many threads take the export apart ahead of the run on this machine.
#pragma once

#include <algorithm>
#include <thread>

namespace tolb {

// The run itself and the report's writer keep a processor each, and beyond
// eight workers the run is the limit (more measured no faster, at a block
// and its book more memory each). None where threads are not had.
inline unsigned default_scan_workers() {
#if TOLB_HAS_THREADS
  constexpr unsigned k_most_workers = 8;
  constexpr unsigned k_kept = 2;
  unsigned processors = std::thread::hardware_concurrency();
  if (processors <= k_kept) {
    return processors > 1 ? 1 : 0;
  }
  return std::min(processors - k_kept, k_most_workers);
#else
  return 0;
#endif
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/thread_policy.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "tolb/fork_join.h"

namespace tolb::thread_policy {
namespace {

// Beyond this the run itself is the limit: it applies a book about four
// times as fast as a worker makes one, so that more workers gain it no wall
// time (they wait on it, and the ring's slots kept for blocks ready ahead
// gain more), while each costs processor time in its wake-ups and in the
// run's misses on the books made on other processors, and takes memory
// and a processor from the rest of the machine.
constexpr unsigned k_most_scan_workers = 4;
// The listing is made once the scan's workers are gone, and its parts gain
// from processors that the scan could not keep busy.
constexpr unsigned k_most_listing_workers = 8;
// A number past any machine, for a setting that asks for too many.
constexpr unsigned k_most_set_workers = 64;
// A listing of this many payees on is made in parts; for a smaller one,
// starting threads costs more than the parts save.
constexpr std::size_t k_listing_in_parts = 65536;

// Whether `setting` (the text of TOLB_WORKERS, or null) asks for a number
// of workers, and which, capped past any machine.
bool set_workers(const char* setting, unsigned& workers) {
  if (setting == nullptr || *setting == '\0') {
    return false;
  }
  const char* end = setting + std::strlen(setting);
  unsigned value = 0;
  auto [stop, error] = std::from_chars(setting, end, value);
  if (error != std::errc{} || stop != end) {
    return false;
  }
  workers = std::min(value, k_most_set_workers);
  return true;
}

unsigned helpers_for(unsigned processors, unsigned most) {
  if (processors <= 1) {
    return 0;
  }
  return std::min(processors - 1, most);
}

}  // namespace

unsigned scan_workers_for(unsigned processors) {
  return helpers_for(processors, k_most_scan_workers);
}

unsigned scan_workers(const char* setting, unsigned processors) {
  unsigned workers = 0;
  return set_workers(setting, workers) ? workers : scan_workers_for(processors);
}

unsigned listing_workers(const char* setting, unsigned processors) {
  unsigned workers = 0;
  return set_workers(setting, workers) ? workers : helpers_for(processors, k_most_listing_workers);
}

unsigned workers_for_export(std::uint64_t length, std::uint64_t least, unsigned workers) {
  return length >= least ? workers : 0;
}

unsigned listing_parts(bool has_threads, unsigned workers, std::size_t payees) {
  if (!has_threads || workers == 0 || payees < k_listing_in_parts) {
    return 1;
  }
  return std::min(workers + 1, k_most_parts);
}

}  // namespace tolb::thread_policy

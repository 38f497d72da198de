// SPDX-License-Identifier: MIT
// The policy of the helper threads, in one place: how many take the export
// apart beside the run and when there are none, how many make the payee
// listing, when the outputs get a writer thread, and the stack of every
// helper. The systems' thread code and the run
// ask here rather than decide for themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolb::thread_policy {

// Enough for the work a helper does (it takes blocks apart with a few
// records' worth of locals), and a fixed amount whatever the system's
// default, which is counted against a memory limit in full.
inline constexpr std::size_t k_helper_stack_bytes = 256 << 10;

// How many threads take the export apart beside the run, given the
// processors the process may use: none when the run would have none to
// spare, and no more than the run can keep busy.
unsigned scan_workers_for(unsigned processors);
// The number that `setting` (the text of TOLB_WORKERS, or null when it is
// not set) asks for, capped past any machine; or, when it is not set or not
// a number, the number for `processors`.
unsigned scan_workers(const char* setting, unsigned processors);

// Sixteen blocks of the export.
inline constexpr std::uint64_t k_least_export_for_workers = std::uint64_t{2} << 20;
// The workers an export of `length` bytes gets out of `workers`: none when
// it is shorter than `least`, as the threads would cost more than they save
// over so few blocks.
unsigned workers_for_export(std::uint64_t length, std::uint64_t least, unsigned workers);

// How many helpers make the payee listing beside the run: the number that
// `setting` asks for, as for the scan, or else one fewer than the
// processors, at most eight (more than the scan's workers: the listing is
// made after the scan, and its parts gain from every processor).
unsigned listing_workers(const char* setting, unsigned processors);
// The parts a listing of `payees` payees is sorted and made in, side by
// side: one (the run's own thread) without helpers or for a listing too
// small to earn the threads, else one more than its `workers`.
unsigned listing_parts(bool has_threads, unsigned workers, std::size_t payees);

// From this many workers on, the outputs are written out by a thread of
// their own.
inline constexpr unsigned k_workers_for_background_writes = 4;

}  // namespace tolb::thread_policy

// SPDX-License-Identifier: MIT
// A finished record in two halves: what follows from its own fields (its
// classes, the texts of its detail lines, its lead time) is written into a
// compact entry, and the entry is then applied to the run, which adds it up,
// closes months, turns pages and counts payees in the order of the export.
// The first half needs nothing of the run, so entries can be made ahead,
// away from the run; applying them in order gives the same report either
// way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolb/run_state.h"

namespace tolb {

// The most bytes one entry takes: its fixed parts and up to five detail
// texts of at most 256 bytes each.
inline constexpr std::size_t k_max_record_entry = 1536;

// Writes the entry of `record`, which `lines` pieces of `chars` characters
// gave (the "^" included); returns the end of the entry. `to` has room for
// k_max_record_entry bytes and is 8-byte aligned; so is the end.
char* describe_record(const qif_record& record, std::uint32_t lines, std::uint32_t chars, char* to);

// The pieces and characters that the entry at `entry` was made from.
struct record_extent {
  std::uint32_t lines = 0;
  std::uint32_t chars = 0;
};
record_extent entry_extent(const char* entry);

// The payee hash of the entry, or 0 when it counts no payment.
std::uint64_t entry_payee_hash(const char* entry);

// Applies the entry to the run (see end_of_record); returns the next one.
const char* apply_record(run_state& run, const char* entry);

}  // namespace tolb

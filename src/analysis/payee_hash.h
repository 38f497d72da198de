// SPDX-License-Identifier: MIT
// The hash of a payee's name under a key drawn for the run: made by the
// books as they are written (by the workers too) and searched by the
// ledger, a unit of its own that reaches nothing else.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolb {

// The key of the index's hash. Names come from the export, so with a key
// known in advance an export could be made whose payees all fall on the
// same few slots; a key drawn afresh for each run keeps every search to a
// few probes whatever the names.
struct hash_key {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// A key drawn from the system's randomness (or, without any, from the time
// and an address).
hash_key drawn_hash_key();

// The hash of `name` under `key`.
std::uint64_t hash_payee_name(std::string_view name, hash_key key);

}  // namespace tolb

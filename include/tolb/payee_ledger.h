// SPDX-License-Identifier: MIT
// The payee ledger: one node per distinct payee, kept in chunks in the order
// of first appearance, with a hash index beside them so that finding a payee
// stays cheap however many there are.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/payee_hash.h"
#include "tolb/large_block.h"

namespace tolb {

// 56 bytes, aligned to a cache line of 64 so that no node straddles two: a
// payment counted touches one line.
struct alignas(64) payee_node {
  char name[35] = {};
  std::uint8_t name_size = 0;
  float amount = 0.0f;
  std::int64_t pymts = 0;
  // Kept beside the name for the index.
  std::uint64_t hash = 0;
};
static_assert(sizeof(payee_node) == 64);

class payee_ledger {
 public:
  // With a key drawn from the system's randomness.
  payee_ledger();
  explicit payee_ledger(hash_key key) : m_key(key) {}
  payee_ledger(const payee_ledger&) = delete;
  payee_ledger& operator=(const payee_ledger&) = delete;

  std::int64_t payee_count = 0;

  // The node named exactly `name`, or null.
  payee_node* find(std::string_view name) const { return find(name, hash(name)); }
  payee_node* find(std::string_view name, std::uint64_t hash) const;
  // Counts a payment of `amount` for the payee named `name` when the ledger
  // has it; false, with nothing changed, when it has not. Most payments
  // are to a payee seen before: this is the whole of their count.
  bool count_known(std::string_view name, std::uint64_t hash, float amount);
  // Appends a zeroed node named `name` and indexes it; null when memory ran
  // out (the ledger is then unchanged).
  payee_node* append(std::string_view name, std::uint64_t hash);
  // Releases every node and the index.
  void release();
  // The index's memory, for work done once the last payee is in: the
  // ledger finds no payee after this, and must take none.
  large_block release_index();
  // The nodes in runs of consecutive ones, in the order of the list.
  std::vector<std::span<const payee_node>> node_runs() const;

  // The name's hash under this ledger's key.
  std::uint64_t hash(std::string_view name) const;
  hash_key key() const { return m_key; }

  // Hints for a search to come, in two steps some payments apart: first the
  // index slot where it starts, then, once that has come in, the node the
  // slot names. Asking for the node at once would wait on the slot, which
  // in a large index is a trip to memory. Nothing changes.
  void prefetch_slot(std::uint64_t hash) const {
    if (m_slots) {
      __builtin_prefetch(&m_slots[hash & m_slot_mask]);
    }
  }
  void prefetch_node(std::uint64_t hash) const {
    if (m_slots) {
      __builtin_prefetch(m_slots[hash & m_slot_mask].node);
    }
  }

  // Whether the index is small enough to stay in the processor's cache,
  // where hints for a search only cost.
  bool index_is_small() const { return m_slot_mask < k_small_index_slots; }

  // Index slots looked at by every search and insertion so far, for tests
  // that the index keeps its speed.
  std::uint64_t probes() const { return m_probes; }

 private:
  bool grow_index();
  bool add_chunk();

  hash_key m_key;
  // Nodes come in chunks that grow with the ledger.
  std::vector<large_block> m_chunks;
  std::size_t m_chunk_used = 0;
  // An index slot keeps the node's hash beside its address, so that a probe
  // past other names, and every probe for a payee not seen before, stays in
  // the index and touches no node.
  struct index_slot {
    std::uint64_t hash;
    payee_node* node;
  };
  void put_in_index(index_slot slot);

  // 16,384 slots (256 KiB) and at most half as many nodes: about what a
  // core's own cache holds.
  static constexpr std::size_t k_small_index_slots = 16384;

  large_block m_index;
  index_slot* m_slots = nullptr;  // in m_index
  std::size_t m_slot_mask = 0;
  mutable std::uint64_t m_probes = 0;
};

}  // namespace tolb

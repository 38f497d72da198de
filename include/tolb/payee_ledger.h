// SPDX-License-Identifier: MIT
// The payee ledger: one node per distinct payee, linked in the order of first
// appearance, with a hash index beside the list so that finding a payee stays
// cheap however many there are.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "tolb/large_block.h"

namespace tolb {

// Laid out in one cache line of 64 bytes: a payment counted touches one.
struct payee_node {
  char name[35] = {};
  std::uint8_t name_size = 0;
  float amount = 0.0f;
  std::int64_t pymts = 0;
  payee_node* next = nullptr;
  // Kept beside the name for the index.
  std::uint64_t hash = 0;
};

class payee_ledger {
 public:
  payee_ledger();
  ~payee_ledger();
  payee_ledger(const payee_ledger&) = delete;
  payee_ledger& operator=(const payee_ledger&) = delete;

  payee_node* payee_head = nullptr;
  payee_node* payee_tail = nullptr;
  std::int64_t payee_count = 0;

  // The node named exactly `name`, or null.
  payee_node* find(std::string_view name, std::uint64_t hash) const;
  // Appends a zeroed node named `name` and indexes it; null when memory ran
  // out (the list is then unchanged).
  payee_node* append(std::string_view name, std::uint64_t hash);
  // Releases every node and the index.
  void release();
  // The index's memory, for work done once the last payee is in: the
  // ledger finds no payee after this, and must take none.
  large_block release_index();
  // From now on the next index and the next chunk of nodes of a large
  // ledger are made ready by threads of their own (on_thread_start first in
  // each) while the ledger goes on filling the ones it has; where no thread
  // can be had, they are made when needed, as before.
  void grow_in_threads(void (*on_thread_start)());
  // The nodes in runs of consecutive ones, in the order of the list, so
  // that parts of it can be worked on at once.
  std::vector<std::span<const payee_node>> node_runs() const;

  static std::uint64_t hash_name(std::string_view name);

  // Whether the index has outgrown the processor's nearer caches, so that a
  // search waits on memory unless its slot was asked for early.
  bool index_is_large() const { return m_slot_mask >= k_large_slots; }
  // Asks for the index slot where a search for `hash` starts. Only a hint:
  // nothing changes.
  void prefetch(std::uint64_t hash) const {
#if defined(__GNUC__)
    if (m_slots) {
      __builtin_prefetch(&m_slots[hash & m_slot_mask]);
    }
#else
    static_cast<void>(hash);
#endif
  }
  // Asks for the node that a search for `hash` most likely ends at, once
  // its slot has come in (see prefetch). Only a hint: nothing changes.
  void prefetch_node(std::uint64_t hash) const {
#if defined(__GNUC__)
    if (m_slots) {
      const index_slot& slot = m_slots[hash & m_slot_mask];
      if (slot.hash == hash && slot.node != nullptr) {
        __builtin_prefetch(slot.node);
      }
    }
#else
    static_cast<void>(hash);
#endif
  }

 private:
  bool grow_index();
  bool grow_index_from_thread();
  void start_next_index();
  bool add_chunk();
  std::size_t next_chunk_bytes() const;

  // Nodes come in chunks that grow with the ledger, up to the size that
  // large pages serve well.
  std::vector<large_block> m_chunks;
  std::size_t m_chunk_used = 0;
  // An index slot keeps the node's hash beside its address, so that a probe
  // past other names, and every probe for a payee not seen before, stays in
  // the index and touches no node.
  struct index_slot {
    std::uint64_t hash;
    payee_node* node;
  };
  static void put_in_index(index_slot* slots, std::size_t mask, index_slot slot);
  static void put_nodes_in_index(index_slot* slots, std::size_t mask,
                                 const std::vector<std::span<const payee_node>>& runs,
                                 std::size_t first);

  // 32768 slots of 16 bytes: half a MiB, about the size of a core's own
  // cache.
  static constexpr std::size_t k_large_slots = 32767;
  large_block m_index;
  index_slot* m_slots = nullptr;  // in m_index
  std::size_t m_slot_mask = 0;

  class growth;
  std::unique_ptr<growth> m_growth;
};

}  // namespace tolb

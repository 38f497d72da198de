// SPDX-License-Identifier: MIT
#include "tolb/payee_ledger.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tolb/analysis.h"

namespace tolb {
namespace {
// A million payees cost a few dozen chunks; a small ledger keeps to its
// first one.
constexpr std::size_t k_first_chunk_bytes = std::size_t{64} << 10;
constexpr std::size_t k_largest_chunk_bytes = std::size_t{4} << 20;
constexpr std::size_t k_first_slots = 1024;

std::size_t nodes_in(const large_block& chunk) {
  return chunk.size() / sizeof(payee_node);
}

// Names compared word by word, at most this long; a longer one goes to
// the library.
constexpr std::size_t k_longest_short_name = 32;

// Equality of two names of the same length, at most k_longest_short_name.
// Names are short (a payee line keeps at most 25 characters), so two loads
// from each end, overlapping in the middle, cover them; the library's
// compare costs more than that in its call alone, and every payment
// compares one.
[[gnu::always_inline]] inline bool same_short_name(const char* a, const char* b, std::size_t n) {
  auto same = [a, b](std::size_t at, auto word) {
    std::memcpy(&word, a + at, sizeof word);
    auto other = word;
    std::memcpy(&other, b + at, sizeof other);
    return word == other;
  };
  if (n >= 16) {
    return same(0, std::uint64_t{}) && same(8, std::uint64_t{}) && same(n - 16, std::uint64_t{}) &&
           same(n - 8, std::uint64_t{});
  }
  if (n >= 8) {
    return same(0, std::uint64_t{}) && same(n - 8, std::uint64_t{});
  }
  if (n >= 4) {
    return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

bool same_long_name(const char* a, const char* b, std::size_t n) {
  return std::memcmp(a, b, n) == 0;
}

// The search of the index for `name`, each node of its hash and length
// compared by `same`.
template <bool (*Same)(const char*, const char*, std::size_t), typename Slot>
[[gnu::always_inline]] inline payee_node* search_index(const Slot* slots, std::size_t mask,
                                                       std::uint64_t& probes, std::string_view name,
                                                       std::uint64_t hash) {
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    ++probes;
    const Slot& slot = slots[i];
    if (slot.node == nullptr) {
      return nullptr;
    }
    if (slot.hash == hash) {
      payee_node* node = slot.node;
      if (node->name_size == name.size() && Same(node->name, name.data(), name.size())) {
        return node;
      }
    }
  }
}

// The search for a long name, apart: with the library's call in it, the
// common search would save and restore its values at every payment.
template <typename Slot>
[[gnu::noinline]] payee_node* search_index_long(const Slot* slots, std::size_t mask,
                                                std::uint64_t& probes, std::string_view name,
                                                std::uint64_t hash) {
  return search_index<same_long_name>(slots, mask, probes, name, hash);
}

}  // namespace

payee_ledger::payee_ledger() : m_key(drawn_hash_key()) {}

std::uint64_t payee_ledger::hash(std::string_view name) const {
  return hash_payee_name(name, m_key);
}

payee_node* payee_ledger::find(std::string_view name, std::uint64_t hash) const {
  if (!m_slots) {
    return nullptr;
  }
  if (name.size() > k_longest_short_name) {
    return search_index_long(m_slots, m_slot_mask, m_probes, name, hash);
  }
  return search_index<same_short_name>(m_slots, m_slot_mask, m_probes, name, hash);
}

void payee_ledger::put_in_index(index_slot slot) {
  std::size_t i = slot.hash & m_slot_mask;
  for (++m_probes; m_slots[i].node != nullptr; ++m_probes) {
    i = (i + 1) & m_slot_mask;
  }
  m_slots[i] = slot;
}

bool payee_ledger::grow_index() {
  std::size_t slots = m_slots ? (m_slot_mask + 1) * 2 : k_first_slots;
  large_block fresh(slots * sizeof(index_slot), block_use::whole);
  if (!fresh) {
    return false;
  }
  // The block comes zeroed: every slot empty. The old index holds every
  // node with its hash, so no node is visited.
  large_block old = std::move(m_index);
  index_slot* old_slots = m_slots;
  std::size_t old_count = m_slots ? m_slot_mask + 1 : 0;
  m_index = std::move(fresh);
  m_slots = static_cast<index_slot*>(m_index.data());
  m_slot_mask = slots - 1;
  for (std::size_t i = 0; i < old_count; ++i) {
    if (old_slots[i].node != nullptr) {
      put_in_index(old_slots[i]);
    }
  }
  return true;
}

bool payee_ledger::add_chunk() {
  std::size_t bytes = m_chunks.empty()
                          ? k_first_chunk_bytes
                          : std::min(m_chunks.back().size() * 2, k_largest_chunk_bytes);
  large_block chunk(bytes, block_use::whole);
  if (!chunk) {
    return false;
  }
  try {
    m_chunks.push_back(std::move(chunk));
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_chunk_used = 0;
  return true;
}

payee_node* payee_ledger::append(std::string_view name, std::uint64_t hash) {
  // The index stays at most half full.
  auto count = static_cast<std::size_t>(payee_count);
  if ((!m_slots || (count + 1) * 2 > m_slot_mask + 1) && !grow_index()) {
    return nullptr;
  }
  if ((m_chunks.empty() || m_chunk_used == nodes_in(m_chunks.back())) && !add_chunk()) {
    return nullptr;
  }
  payee_node* node =
      new (static_cast<payee_node*>(m_chunks.back().data()) + m_chunk_used++) payee_node{};
  std::size_t size = std::min(name.size(), sizeof node->name - 1);
  std::memcpy(node->name, name.data(), size);
  node->name_size = static_cast<std::uint8_t>(size);
  node->hash = hash;
  ++payee_count;

  put_in_index({hash, node});
  return node;
}

void payee_ledger::release() {
  m_chunks.clear();
  m_chunk_used = 0;
  m_index = large_block();
  m_slots = nullptr;
  m_slot_mask = 0;
}

large_block payee_ledger::release_index() {
  m_slots = nullptr;
  m_slot_mask = 0;
  return std::move(m_index);
}

std::vector<std::span<const payee_node>> payee_ledger::node_runs() const {
  std::vector<std::span<const payee_node>> runs;
  runs.reserve(m_chunks.size());
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    std::size_t used = i + 1 == m_chunks.size() ? m_chunk_used : nodes_in(m_chunks[i]);
    runs.emplace_back(static_cast<const payee_node*>(m_chunks[i].data()), used);
  }
  return runs;
}

// Each payment counted for its payee, and the ledger let go.
namespace {

void count_to(payee_node& node, float amount) {
  ++node.pymts;
  node.amount += amount;
}

}  // namespace

bool payee_ledger::count_known(std::string_view name, std::uint64_t hash, float amount) {
  // The search is made here, not called: the count then calls nothing, and
  // keeps its values in registers without saving them.
  payee_node* node = nullptr;
  if (m_slots && name.size() <= k_longest_short_name) {
    node = search_index<same_short_name>(m_slots, m_slot_mask, m_probes, name, hash);
  } else {
    node = find(name, hash);
  }
  if (node == nullptr) {
    return false;
  }
  count_to(*node, amount);
  return true;
}

payee_outcome count_payee(payee_ledger& ledger, memory_port& memory, std::string_view payee,
                          std::uint64_t hash, float amount) {
  if (ledger.count_known(payee, hash, amount)) {
    return payee_outcome::counted;
  }
  return count_new_payee(ledger, memory, payee, hash, amount);
}

payee_outcome count_new_payee(payee_ledger& ledger, memory_port& memory, std::string_view payee,
                              std::uint64_t hash, float amount) {
  if (!memory.allow(allocation_kind::payee_node, sizeof(payee_node))) {
    return payee_outcome::refused;
  }
  payee_node* node = ledger.append(payee, hash);
  if (node == nullptr) {
    return payee_outcome::wants_memory;
  }
  count_to(*node, amount);
  return payee_outcome::counted;
}

bool count_payee_again(payee_ledger& ledger, std::string_view payee, std::uint64_t hash,
                       float amount) {
  payee_node* node = ledger.append(payee, hash);
  if (node == nullptr) {
    return false;
  }
  count_to(*node, amount);
  return true;
}

void free_payees(payee_ledger& ledger) {
  ledger.release();
}

}  // namespace tolb

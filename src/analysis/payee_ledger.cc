// SPDX-License-Identifier: MIT
#include "tolb/payee_ledger.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "share_out.h"

#if TOLB_HAS_THREADS
#include <system_error>
#include <thread>
#endif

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

// Only tables and chunks served by large pages are made ahead: a small
// ledger keeps to what it has.
[[maybe_unused]] bool worth_a_thread(std::size_t bytes) {
  return bytes >= large_block::k_system_bytes;
}

// Equality of two names of the same length. Names are short (a payee line
// keeps at most 25 characters), so two loads from each end, overlapping in
// the middle, cover them; the library's compare costs more than that in
// its call alone, and every payment compares one.
bool same_name(const char* a, const char* b, std::size_t n) {
  auto same = [a, b](std::size_t at, auto word) {
    std::memcpy(&word, a + at, sizeof word);
    auto other = word;
    std::memcpy(&other, b + at, sizeof other);
    return word == other;
  };
  if (n >= 16) {
    if (n > 32) {
      return std::memcmp(a, b, n) == 0;
    }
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

}  // namespace

std::uint64_t payee_ledger::hash_name(std::string_view name) {
  // Eight bytes at a step, each step a multiply and a shift: names are short
  // and every payment hashes one, so a byte-wise hash would cost more than
  // the lookup itself. The length goes in first, so trailing NULs of the last
  // word cannot make two names alike.
  constexpr std::uint64_t k_multiplier = 0x9e3779b97f4a7c15ull;
  std::uint64_t hash = name.size() * k_multiplier;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + i, 8);
    hash = (hash ^ word) * k_multiplier;
    hash ^= hash >> 32;
  }
  if (i < name.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, name.size() - i);
    hash = (hash ^ word) * k_multiplier;
    hash ^= hash >> 32;
  }
  hash *= k_multiplier;
  return hash ^ (hash >> 29);
}

#if TOLB_HAS_THREADS

// A thread that makes one block ready: the next chunk of nodes, made
// present, or the next index with the nodes there were when it began.
class payee_ledger::growth {
 public:
  explicit growth(void (*on_thread_start)()) : m_on_thread_start(on_thread_start) {}
  ~growth() {
    settle(m_index);
    settle(m_chunk);
  }

  struct ready_block {
    std::thread thread;
    large_block block;
    std::size_t bytes = 0;
    std::size_t nodes = 0;  // indexed in it
  };

  // Starts making a block of `bytes`; fill(block) runs in the thread once
  // it is had. False when no thread could be had.
  template <typename Fill>
  bool start(ready_block& ready, std::size_t bytes, Fill fill) {
    settle(ready);
    ready.bytes = bytes;
    try {
      ready.thread = std::thread([this, &ready, bytes, fill] {
        if (m_on_thread_start) {
          m_on_thread_start();
        }
        large_block block(bytes);
        if (block) {
          make_present_in_shares(block);
          fill(block);
        }
        ready.block = std::move(block);
      });
    } catch (const std::system_error&) {
      ready.bytes = 0;
      return false;
    }
    return true;
  }

  // The block once its thread is done: empty when none of `bytes` was
  // started or memory ran out.
  large_block take(ready_block& ready, std::size_t bytes) {
    settle(ready);
    if (ready.bytes != bytes) {
      return large_block();
    }
    ready.bytes = 0;
    return std::move(ready.block);
  }

  // Making fresh pages present costs the system about a nanosecond a byte
  // on a virtual machine, more than the ledger spends on them before the
  // next block is due; a few threads share a large block.
  void make_present_in_shares(large_block& block) const {
    std::size_t pages = block.large_pages();
    std::size_t shares = std::clamp<std::size_t>(pages / k_pages_per_share, 1, k_most_shares);
    share_out(shares, true, m_on_thread_start, [&block, pages, shares](std::size_t share) {
      block.make_present(share * pages / shares, (share + 1) * pages / shares);
    });
  }

  static void settle(ready_block& ready) {
    if (ready.thread.joinable()) {
      ready.thread.join();
    }
  }

  ready_block m_index;
  ready_block m_chunk;

 private:
  static constexpr std::size_t k_pages_per_share = 1;
  static constexpr std::size_t k_most_shares = 8;

  void (*m_on_thread_start)();
};

#else

class payee_ledger::growth {};

#endif

payee_ledger::payee_ledger() = default;
payee_ledger::~payee_ledger() = default;

void payee_ledger::grow_in_threads(void (*on_thread_start)()) {
#if TOLB_HAS_THREADS
  if (!m_growth) {
    m_growth = std::make_unique<growth>(on_thread_start);
  }
#else
  static_cast<void>(on_thread_start);
#endif
}

payee_node* payee_ledger::find(std::string_view name, std::uint64_t hash) const {
  if (!m_slots) {
    return nullptr;
  }
  for (std::size_t i = hash & m_slot_mask;; i = (i + 1) & m_slot_mask) {
    const index_slot& slot = m_slots[i];
    if (slot.node == nullptr) {
      return nullptr;
    }
    if (slot.hash == hash) {
      payee_node* node = slot.node;
      if (node->name_size == name.size() && same_name(node->name, name.data(), name.size())) {
        return node;
      }
    }
  }
}

void payee_ledger::put_in_index(index_slot* slots, std::size_t mask, index_slot slot) {
  std::size_t i = slot.hash & mask;
  while (slots[i].node != nullptr) {
    i = (i + 1) & mask;
  }
  slots[i] = slot;
}

bool payee_ledger::grow_index() {
  std::size_t slots = m_slots ? (m_slot_mask + 1) * 2 : k_first_slots;
  large_block fresh(slots * sizeof(index_slot), block_use::whole);
  if (!fresh) {
    return false;
  }
  // The block comes zeroed: every slot empty.
  auto* fresh_slots = static_cast<index_slot*>(fresh.data());
  std::size_t mask = slots - 1;
  // The old index holds every node with its hash, so no node is visited.
  if (m_slots) {
    constexpr std::size_t k_ahead = 16;
    for (std::size_t i = 0; i <= m_slot_mask; ++i) {
#if defined(__GNUC__)
      if (i + k_ahead <= m_slot_mask && m_slots[i + k_ahead].node != nullptr) {
        __builtin_prefetch(&fresh_slots[m_slots[i + k_ahead].hash & mask], 1);
      }
#endif
      if (m_slots[i].node != nullptr) {
        put_in_index(fresh_slots, mask, m_slots[i]);
      }
    }
  }
  m_index = std::move(fresh);
  m_slots = fresh_slots;
  m_slot_mask = mask;
  return true;
}

// The next index is begun when the ledger is half way to needing it, so
// that its thread has the memory made present and the nodes there are by
// then indexed before the ledger fills the rest.
void payee_ledger::start_next_index() {
#if TOLB_HAS_THREADS
  std::size_t slots = (m_slot_mask + 1) * 2;
  std::size_t bytes = slots * sizeof(index_slot);
  if (!m_growth || m_growth->m_index.bytes == bytes || !worth_a_thread(bytes)) {
    return;
  }
  auto nodes = static_cast<std::size_t>(payee_count);
  std::vector<std::span<const payee_node>> runs;
  try {
    runs = node_runs();
  } catch (const std::bad_alloc&) {
    return;
  }
  m_growth->m_index.nodes = nodes;
  m_growth->start(m_growth->m_index, bytes, [runs, slots](large_block& block) {
    put_nodes_in_index(static_cast<index_slot*>(block.data()), slots - 1, runs, 0);
  });
#endif
}

// The index its thread made, with the nodes added since it began put in
// here. False when there was none.
bool payee_ledger::grow_index_from_thread() {
#if TOLB_HAS_THREADS
  std::size_t slots = (m_slot_mask + 1) * 2;
  if (!m_growth) {
    return false;
  }
  std::size_t indexed = m_growth->m_index.nodes;
  large_block fresh = m_growth->take(m_growth->m_index, slots * sizeof(index_slot));
  if (!fresh) {
    return false;
  }
  auto* fresh_slots = static_cast<index_slot*>(fresh.data());
  std::vector<std::span<const payee_node>> runs;
  try {
    runs = node_runs();
  } catch (const std::bad_alloc&) {
    return false;
  }
  put_nodes_in_index(fresh_slots, slots - 1, runs, indexed);
  m_index = std::move(fresh);
  m_slots = fresh_slots;
  m_slot_mask = slots - 1;
  return true;
#else
  return false;
#endif
}

// Puts the nodes of `runs` from the `first` on into an index. The slots are
// asked for from memory some nodes ahead: the index is far larger than the
// caches, and a loop that only waits on memory would wait on each in turn.
void payee_ledger::put_nodes_in_index(index_slot* slots, std::size_t mask,
                                      const std::vector<std::span<const payee_node>>& runs,
                                      std::size_t first) {
  constexpr std::size_t k_ahead = 16;
  std::size_t at = 0;
  for (std::span<const payee_node> run : runs) {
    for (std::size_t i = first > at ? first - at : 0; i < run.size(); ++i) {
#if defined(__GNUC__)
      if (i + k_ahead < run.size()) {
        __builtin_prefetch(&slots[run[i + k_ahead].hash & mask], 1);
      }
#endif
      put_in_index(slots, mask, {run[i].hash, const_cast<payee_node*>(&run[i])});
    }
    at += run.size();
  }
}

std::size_t payee_ledger::next_chunk_bytes() const {
  return m_chunks.empty() ? k_first_chunk_bytes
                          : std::min(m_chunks.back().size() * 2, k_largest_chunk_bytes);
}

bool payee_ledger::add_chunk() {
  std::size_t bytes = next_chunk_bytes();
  large_block chunk;
#if TOLB_HAS_THREADS
  if (m_growth) {
    chunk = m_growth->take(m_growth->m_chunk, bytes);
  }
#endif
  if (!chunk) {
    chunk = large_block(bytes, block_use::whole);
  }
  if (!chunk) {
    return false;
  }
  try {
    m_chunks.push_back(std::move(chunk));
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_chunk_used = 0;
#if TOLB_HAS_THREADS
  std::size_t next = next_chunk_bytes();
  if (m_growth && worth_a_thread(next)) {
    m_growth->start(m_growth->m_chunk, next, [](large_block&) {});
  }
#endif
  return true;
}

payee_node* payee_ledger::append(std::string_view name, std::uint64_t hash) {
  // The index stays at most half full.
  auto count = static_cast<std::size_t>(payee_count);
  if (!m_slots || (count + 1) * 2 > m_slot_mask + 1) {
    if (!(m_slots && grow_index_from_thread()) && !grow_index()) {
      return nullptr;
    }
    start_next_index();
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

  if (payee_tail != nullptr) {
    payee_tail->next = node;
  }
  if (payee_head == nullptr) {
    payee_head = node;
  }
  payee_tail = node;
  ++payee_count;

  put_in_index(m_slots, m_slot_mask, {hash, node});
  return node;
}

void payee_ledger::release() {
  m_growth.reset();
  m_chunks.clear();
  m_chunk_used = 0;
  m_index = large_block();
  m_slots = nullptr;
  m_slot_mask = 0;
}

large_block payee_ledger::release_index() {
  m_growth.reset();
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

}  // namespace tolb

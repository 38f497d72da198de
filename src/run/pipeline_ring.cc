// SPDX-License-Identifier: MIT
#include "run/pipeline_ring.h"

#include <algorithm>
#include <new>

namespace tolb {
namespace {

// Slots beyond one per worker: for blocks taken apart ahead and waiting for
// the run, and for the blocks the run takes apart itself while it would
// otherwise wait. It does so only while a slot stays free for each worker,
// or the workers would stand idle until it is done. With few workers the
// run waits often, and the spare slots let it work meanwhile; with more,
// the workers wait on the run, and the blocks ready ahead keep the run from
// waiting on them. Either way more slots do better than more workers, for
// less processor time: the ring has ten slots however few workers it has
// (never more memory than eight workers take), and two spares beyond.
constexpr std::size_t k_least_slots = 10;
constexpr std::size_t k_spare_slots = 2;

std::size_t slots_for(unsigned workers) {
  if (workers == 0) {
    return 1;
  }
  return std::max(workers + k_spare_slots, k_least_slots);
}

}  // namespace

bool slot_ring::make(unsigned workers, memory_port& memory) {
  std::size_t wanted = slots_for(workers);
  // No room is reserved for the slots wanted: a ring that gets no more than
  // the run alone's one slot takes no more memory than the run alone.
  try {
    while (m_slots.size() < wanted) {
      pipeline_slot fresh;
      if (!memory.allow(allocation_kind::scan_slot, pipeline_slot::bytes) || !fresh.make()) {
        break;
      }
      m_slots.push_back(std::move(fresh));
    }
  } catch (const std::bad_alloc&) {
  }
  return !m_slots.empty();
}

bool slot_ring::wait_for_room(std::uint64_t number) {
  std::unique_lock lock(m_mutex);
  if (!m_stopping && free_from(number) == 0) {
    m_worker_waits_for = number;
    m_slot_freed.wait(lock, [&] { return m_stopping || free_from(number) > 0; });
    m_worker_waits_for = k_none;
  }
  return !m_stopping;
}

void slot_ring::mark_last(std::uint64_t number) {
  std::lock_guard lock(m_mutex);
  m_last_block = number;
}

void slot_ring::mark_ready(std::uint64_t number) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    slot_of(number).ready = number;
    wake = m_run_waits;
  }
  if (wake) {
    m_block_ready.notify_one();
  }
}

bool slot_ring::give_back_before(std::uint64_t number) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    if (number > m_last_block) {
      return false;
    }
    m_given_back = number;
    wake = m_worker_waits_for != k_none && free_from(m_worker_waits_for) > 0;
  }
  if (wake) {
    m_slot_freed.notify_one();
  }
  return true;
}

bool slot_ring::leaves_room(std::uint64_t number, std::size_t workers) {
  std::lock_guard lock(m_mutex);
  return free_from(number) > workers;
}

bool slot_ring::is_ready(std::uint64_t number) {
  std::lock_guard lock(m_mutex);
  return slot_of(number).ready == number;
}

void slot_ring::wait_ready(std::uint64_t number) {
  std::unique_lock lock(m_mutex);
  pipeline_slot& block = slot_of(number);
  if (block.ready != number) {
    m_run_waits = true;
    m_block_ready.wait(lock, [&] { return block.ready == number; });
    m_run_waits = false;
  }
}

void slot_ring::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_slot_freed.notify_all();
}

void slot_ring::go_on() {
  std::lock_guard lock(m_mutex);
  m_stopping = false;
}

void slot_ring::keep_one(std::uint64_t handed) {
  std::size_t kept = handed > 0 ? static_cast<std::size_t>((handed - 1) % m_slots.size()) : 0;
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (i != kept) {
      m_slots[i].memory = large_block();
    }
  }
  std::lock_guard lock(m_mutex);
  m_only_slot = kept;
  m_slots[kept].ready = handed > 0 ? handed - 1 : k_none;
  if (m_last_block == k_none || m_last_block >= handed) {
    m_last_block = k_none;
  }
  m_given_back = handed;
}

}  // namespace tolb

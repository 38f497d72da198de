// SPDX-License-Identifier: MIT
#include "pipeline_ring.h"

#include <new>

namespace tolb {
namespace {

// Slots beyond one per worker: for blocks taken apart ahead and waiting for
// the run, and for the blocks the run takes apart itself while it would
// otherwise wait. It does so only while a slot stays free for each worker,
// or the workers would stand idle until it is done. With up to three
// workers the run waits often, and the slots for that are few; with more,
// the workers wait on the run, and two spare slots keep them going.
constexpr std::size_t k_spare_slots = 2;
constexpr std::size_t k_most_workers_helped = 3;

std::size_t slots_for(unsigned workers) {
  if (workers == 0) {
    return 1;
  }
  return workers + (workers <= k_most_workers_helped ? workers + 1 : k_spare_slots);
}

void wake(slot_ring::waiter* called) {
  if (called != nullptr) {
    called->called.notify_one();
  }
}

}  // namespace

bool slot_ring::make(unsigned workers, memory_port& memory) {
  std::size_t wanted = slots_for(workers);
  try {
    m_slots.reserve(wanted);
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

slot_ring::waiter* slot_ring::call_head_locked(bool needs_slot) {
  waiter* head = m_head;
  if (head == nullptr || m_calling || m_reading || (needs_slot && free_from(m_next_read) == 0)) {
    return nullptr;
  }
  m_head = head->next;
  head->is_called = true;
  m_calling = true;
  return head;
}

void slot_ring::call_all_locked() {
  for (waiter* each = m_head; each != nullptr; each = each->next) {
    each->is_called = true;
    each->called.notify_one();
  }
  m_head = nullptr;
  m_calling = false;
}

std::uint64_t slot_ring::wait_for_turn(waiter& me) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_stopping || m_last_block != k_none) {
      return k_no_block;
    }
    if (!m_reading && free_from(m_next_read) > 0) {
      m_reading = true;
      return m_next_read;
    }
    // Into the line, or back to its head when called to a turn that another
    // took first or whose slot is not yet free.
    me.is_called = false;
    me.next = m_head;
    m_head = &me;
    me.called.wait(lock, [&] { return me.is_called; });
    m_calling = false;
  }
}

std::uint64_t slot_ring::take_turn_ahead(std::size_t workers) {
  std::lock_guard lock(m_mutex);
  if (m_reading || m_calling || m_stopping || m_last_block != k_none ||
      free_from(m_next_read) <= workers) {
    return k_no_block;
  }
  m_reading = true;
  return m_next_read;
}

void slot_ring::end_turn(bool ended) {
  waiter* called = nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_reading = false;
    if (ended) {
      m_last_block = m_next_read;
      call_all_locked();
    }
    ++m_next_read;
    // Called even before the next block's slot is free: it then waits for
    // the slot at the head of the line, and wakes sooner when the run
    // frees it than one that has slept for long.
    called = call_head_locked(false);
  }
  wake(called);
}

void slot_ring::mark_ready(std::uint64_t number) {
  bool wake_run = false;
  {
    std::lock_guard lock(m_mutex);
    slot_of(number).ready = number;
    wake_run = m_run_waits;
  }
  if (wake_run) {
    m_block_ready.notify_one();
  }
}

bool slot_ring::give_back_before(std::uint64_t number) {
  waiter* called = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (number > m_last_block) {
      return false;
    }
    m_given_back = number;
    called = call_head_locked(true);
  }
  wake(called);
  return true;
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
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  call_all_locked();
}

void slot_ring::go_on() {
  std::lock_guard lock(m_mutex);
  m_stopping = false;
}

bool slot_ring::keep_one(std::uint64_t handed) {
  std::size_t kept = handed > 0 ? static_cast<std::size_t>((handed - 1) % m_slots.size()) : 0;
  for (std::size_t i = 0; i < m_slots.size(); ++i) {
    if (i != kept) {
      m_slots[i].memory = large_block();
    }
  }
  std::lock_guard lock(m_mutex);
  m_only_slot = kept;
  m_slots[kept].ready = handed > 0 ? handed - 1 : k_none;
  m_given_back = handed;
  if (m_next_read <= handed) {
    return false;
  }
  m_next_read = handed;
  m_last_block = k_none;
  return true;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The slots of the pipeline in a ring, and every wait of the pipeline: block
// n goes into slot n modulo their number once the run has given back the
// block that was there; one thread at a time has the turn to read the next
// block, and only once its slot is free; the run waits for each block to be
// taken apart. Every wait is on a condition variable, the worker's own or
// the run's, and a thread is woken only when another has freed what it
// waits for; no lock is held while a thread waits or reads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pipeline_slot.h"
#include "tolb/platform.h"

namespace tolb {

class slot_ring {
 public:
  // A worker's place in line for the reading turn; it outlives the worker's
  // thread, so that whoever calls it may do so after letting go of the
  // lock.
  struct waiter {
    std::condition_variable called;
    bool is_called = false;
    waiter* next = nullptr;
  };

  // Makes the slots for `workers` workers, as many as `memory` allows of one
  // for each and spares (one when there are none); false when not even one
  // could be had.
  bool make(unsigned workers, memory_port& memory);
  std::size_t size() const { return m_slots.size(); }
  // Whether the ring holds more than the one slot the run alone would.
  bool has_spares() const { return m_slots.size() > 1 && m_only_slot == k_none; }
  // The slot that block `number` goes into.
  pipeline_slot& slot_of(std::uint64_t number) {
    return m_slots[m_only_slot != k_none ? m_only_slot : number % m_slots.size()];
  }

  // Waits in line, as `me`, until nobody reads and the slot of the next
  // block is free, and takes the reading turn: that block's number;
  // k_no_block once the file has ended or the workers are stopped.
  std::uint64_t wait_for_turn(waiter& me);
  // The reading turn for the run, without waiting: when nobody reads or has
  // been called to, and the next block leaves a free slot for each of
  // `workers`; k_no_block otherwise.
  std::uint64_t take_turn_ahead(std::size_t workers);
  // Ends the turn, its block read (`ended`: the file ended or failed
  // there), and calls the head of the line to take it.
  void end_turn(bool ended);
  // Block `number` is taken apart in its slot; wakes the run if it waits.
  void mark_ready(std::uint64_t number);

  // The run is done with the blocks before `number`, and calls the head of
  // the line if nobody reads and the next block's slot came free. False
  // when `number` lies beyond the last block.
  bool give_back_before(std::uint64_t number);
  bool is_ready(std::uint64_t number);
  // Waits until block `number` is taken apart.
  void wait_ready(std::uint64_t number);

  // Wakes everyone in line to leave it, and has those who come leave too;
  // then back to taking turns.
  void stop();
  void go_on();
  // Lets go of every slot but that of the block handed out last, `handed`
  // - 1 (the first when none was), which stays where it is: the run may be
  // in the middle of its book. The blocks from `handed` on will be read
  // again: true when some of them had been read ahead.
  bool keep_one(std::uint64_t handed);

 private:
  static constexpr std::uint64_t k_none = k_no_block;

  // Free slots counted from block `number` on (its own included).
  std::uint64_t free_from(std::uint64_t number) const {
    return m_given_back + m_slots.size() - number;
  }
  // Takes the head of the line out of it when nobody reads and nobody else
  // has been called, with `needs_slot` only if the next block's slot is
  // free: the one to wake once the lock is let go, else null.
  waiter* call_head_locked(bool needs_slot);
  // Wakes the whole line to leave it.
  void call_all_locked();

  std::vector<pipeline_slot> m_slots;
  std::size_t m_only_slot = k_none;

  std::mutex m_mutex;
  // The reading turn and the line for it, a stack: the last to come is
  // called first, as it has slept the shortest time.
  bool m_reading = false;
  bool m_calling = false;  // one was called and has not yet come
  waiter* m_head = nullptr;
  std::uint64_t m_next_read = 0;
  // The run waits here for its next block.
  std::condition_variable m_block_ready;
  bool m_run_waits = false;
  std::uint64_t m_given_back = 0;       // blocks the run is done with
  std::uint64_t m_last_block = k_none;  // met the end or a failure
  bool m_stopping = false;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The slots of the pipeline in a ring, and the waits on it: block n goes
// into slot n modulo their number once the run has given back the block
// that was there. The worker with the reading turn waits for its block's
// slot, and the run for each block to be taken apart, each on a condition
// variable and woken only by the one that frees what it waits for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "run/region_scan.h"
#include "tolb/platform.h"

namespace tolb {

class slot_ring {
 public:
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

  // Waits until the slot of block `number` is free; false once the workers
  // are stopped.
  bool wait_for_room(std::uint64_t number);
  // The file ended or failed at block `number`: no block comes after it.
  void mark_last(std::uint64_t number);
  // Block `number` is taken apart in its slot; wakes the run if it waits.
  void mark_ready(std::uint64_t number);

  // The run is done with the blocks before `number`; wakes the worker that
  // waits for the slot that came free. False when `number` lies beyond the
  // last block.
  bool give_back_before(std::uint64_t number);
  // Whether block `number` can be read with a free slot left behind it for
  // each of `workers`.
  bool leaves_room(std::uint64_t number, std::size_t workers);
  bool is_ready(std::uint64_t number);
  // Waits until block `number` is taken apart.
  void wait_ready(std::uint64_t number);

  // Has the workers that wait for room stop waiting, and then no longer.
  void stop();
  void go_on();
  // Lets go of every slot but that of the block handed out last, `handed`
  // - 1 (the first when none was), which stays where it is: the run may be
  // in the middle of its book. The blocks from `handed` on will be read
  // again.
  void keep_one(std::uint64_t handed);

 private:
  static constexpr std::uint64_t k_none = k_no_block;

  // Free slots counted from block `number` on (its own included).
  std::uint64_t free_from(std::uint64_t number) const {
    return m_given_back + m_slots.size() - number;
  }

  std::vector<pipeline_slot> m_slots;
  std::size_t m_only_slot = k_none;

  std::mutex m_mutex;
  // The worker whose turn it is to read waits here for its slot to come
  // free; it is woken as soon as it is (waiting for more to come free left
  // workers idle while the run went through what was ready).
  std::condition_variable m_slot_freed;
  std::uint64_t m_worker_waits_for = k_none;
  // The run waits here for its next block.
  std::condition_variable m_block_ready;
  bool m_run_waits = false;
  std::uint64_t m_given_back = 0;       // blocks the run is done with
  std::uint64_t m_last_block = k_none;  // met the end or a failure
  bool m_stopping = false;
};

}  // namespace tolb

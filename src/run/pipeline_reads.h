// SPDX-License-Identifier: MIT
// The reads of the export into the pipeline's slots: one at a time and in
// the file's order, so that a read fault lands where it would without
// helpers. Whoever reads has the turn and reads with no lock held. A worker
// that wants the turn meanwhile waits in line for it on a condition
// variable of its own, and each time the turn is passed on, one in line is
// woken: the last to come, which has slept the shortest time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "run/pipeline_slot.h"
#include "tolb/platform.h"

namespace tolb {

class block_reads {
 public:
  // A worker's place in line for the turn; it outlives the worker's thread,
  // so that whoever wakes it may do so after letting go of the lock.
  struct waiter {
    std::condition_variable woken;
    bool is_woken = false;
    waiter* next = nullptr;
  };

  // Reads from `file`, whose next byte is at `offset`.
  block_reads(input_file& file, std::uint64_t offset) : m_file(file), m_offset(offset) {}

  // Waits in line, as `me`, until nobody has the turn, and takes it: the
  // number of the block to read, or k_no_block once the file has ended or
  // failed or the reads are stopped.
  std::uint64_t wait_for_turn(waiter& me);
  // The turn if nobody has it, else k_no_block; never waits for it.
  std::uint64_t take_free_turn();
  // Reads the block of the turn into `target` (the file's next bytes, the
  // block's tail zeroed behind them) and passes the turn on; true when the
  // file ended or failed there.
  bool read_and_pass(pipeline_slot& target);
  // Passes the turn on with its block unread: that stays the next to read.
  void pass_unread();

  // Has every worker in line, and any that comes, leave without the turn,
  // and then no longer.
  void stop();
  void go_on();
  // Reads again from block `number`, which begins at `offset` in the file,
  // if that was read already; false when the file could not be set back.
  bool read_again_from(std::uint64_t number, std::uint64_t offset);

 private:
  // Frees the turn and takes one out of line to wake once the lock is let
  // go (null when none waits); once the file is over or the reads stop,
  // wakes the whole line instead.
  waiter* pass_locked();
  void wake_all_locked();

  input_file& m_file;
  // In the file, of the next block read; the turn's holder's.
  std::uint64_t m_offset;

  std::mutex m_mutex;
  bool m_taken = false;      // somebody has the turn
  waiter* m_line = nullptr;  // the last to come first
  std::uint64_t m_next = 0;  // the block read next
  bool m_over = false;       // the file ended or failed
  bool m_stopping = false;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The pipeline, all its coordination in one place: the reads of the blocks
// in turn, the workers that read them and take them apart ahead of the
// run, and the blocks as the run sees them: handed out in order, taken
// apart by the run itself when no worker has done so, and the run going on
// alone when memory runs out. The slots and their ring are their own.
#include "run/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "run/pipeline_ring.h"
#include "run/region_scan.h"
#include "tolb/export_stream.h"

namespace tolb {
namespace {

// The reads of the export into the pipeline's slots: one at a time and in
// the file's order, so that a read fault lands where it would without
// helpers. Whoever reads has the turn and reads with no lock held. A worker
// that wants the turn meanwhile waits in line for it on a condition
// variable of its own, and each time the turn is passed on, one in line is
// woken: the last to come, which has slept the shortest time.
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

void wake(block_reads::waiter* called) {
  if (called != nullptr) {
    called->woken.notify_one();
  }
}

std::uint64_t block_reads::wait_for_turn(waiter& me) {
  std::unique_lock lock(m_mutex);
  // Woken to a turn that another took first, it goes back into line.
  while (m_taken && !m_stopping && !m_over) {
    me.is_woken = false;
    me.next = m_line;
    m_line = &me;
    me.woken.wait(lock, [&] { return me.is_woken; });
  }
  if (m_stopping || m_over) {
    return k_no_block;
  }
  m_taken = true;
  return m_next;
}

std::uint64_t block_reads::take_free_turn() {
  std::lock_guard lock(m_mutex);
  if (m_taken || m_stopping || m_over) {
    return k_no_block;
  }
  m_taken = true;
  return m_next;
}

bool block_reads::read_and_pass(pipeline_slot& target) {
  char* data = target.data();
  std::ptrdiff_t got = m_file.read(data, export_stream::block_size);
  target.failed = got < 0;
  target.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  target.offset = m_offset;
  m_offset += target.size;
  std::memset(data + target.size, 0, export_stream::block_tail);
  bool ended = got <= 0;
  waiter* called = nullptr;
  {
    std::lock_guard lock(m_mutex);
    ++m_next;
    m_over = ended;
    called = pass_locked();
  }
  wake(called);
  return ended;
}

void block_reads::pass_unread() {
  waiter* called = nullptr;
  {
    std::lock_guard lock(m_mutex);
    called = pass_locked();
  }
  wake(called);
}

block_reads::waiter* block_reads::pass_locked() {
  m_taken = false;
  if (m_over || m_stopping) {
    wake_all_locked();
    return nullptr;
  }
  waiter* called = m_line;
  if (called != nullptr) {
    m_line = called->next;
    called->is_woken = true;
  }
  return called;
}

void block_reads::wake_all_locked() {
  for (waiter* each = m_line; each != nullptr; each = each->next) {
    each->is_woken = true;
    each->woken.notify_one();
  }
  m_line = nullptr;
}

void block_reads::stop() {
  std::lock_guard lock(m_mutex);
  m_stopping = true;
  wake_all_locked();
}

void block_reads::go_on() {
  std::lock_guard lock(m_mutex);
  m_stopping = false;
}

bool block_reads::read_again_from(std::uint64_t number, std::uint64_t offset) {
  std::lock_guard lock(m_mutex);
  if (m_next <= number) {
    return true;
  }
  m_next = number;
  m_over = false;
  m_offset = offset;
  return m_file.seek(offset);
}

// The pipeline's worker threads: each in turn reads the next block into its
// slot and takes it apart there, ahead of the run, until the file ends.
class block_workers {
 public:
  // Workers that read through `reads` into the slots of `ring` and make
  // their books as `book` says; all three outlive them.
  block_workers(slot_ring& ring, block_reads& reads, const book_settings& book)
      : m_ring(ring), m_reads(reads), m_book(book) {}
  ~block_workers() { stop(); }
  block_workers(const block_workers&) = delete;
  block_workers& operator=(const block_workers&) = delete;

  // Starts up to `workers` threads from `threads`, each with a slot of its
  // own and one left for the run: as many as can be had, or none.
  void start(thread_port& threads, unsigned workers);
  // Lets every worker go, once each has finished the block in its hands.
  void stop();
  std::size_t count() const { return m_threads.size(); }

 private:
  void work(block_reads::waiter& me);

  slot_ring& m_ring;
  block_reads& m_reads;
  const book_settings& m_book;
  // One place in line for each worker; they outlive the threads.
  std::unique_ptr<block_reads::waiter[]> m_places;
  std::vector<std::unique_ptr<helper_thread>> m_threads;
};

void block_workers::start(thread_port& threads, unsigned workers) {
  unsigned room = m_ring.size() > 1 ? static_cast<unsigned>(m_ring.size() - 1) : 0;
  workers = std::min(workers, room);
  if (workers == 0) {
    return;
  }
  m_places.reset(new (std::nothrow) block_reads::waiter[workers]);
  if (!m_places) {
    return;
  }
  try {
    m_threads.reserve(workers);
  } catch (const std::bad_alloc&) {
    m_places.reset();
    return;
  }
  for (unsigned i = 0; i < workers; ++i) {
    block_reads::waiter& place = m_places[i];
    std::unique_ptr<helper_thread> thread = threads.start([this, &place] { work(place); });
    if (!thread) {
      break;
    }
    m_threads.push_back(std::move(thread));
  }
  if (m_threads.empty()) {
    std::vector<std::unique_ptr<helper_thread>>().swap(m_threads);
    m_places.reset();
  }
}

void block_workers::stop() {
  if (m_threads.empty()) {
    return;
  }
  m_reads.stop();
  m_ring.stop();
  // All that was had for the workers goes back with them.
  std::vector<std::unique_ptr<helper_thread>>().swap(m_threads);
  m_places.reset();
  m_reads.go_on();
  m_ring.go_on();
}

void block_workers::work(block_reads::waiter& me) {
  for (;;) {
    std::uint64_t number = m_reads.wait_for_turn(me);
    if (number == k_no_block) {
      return;
    }
    if (!m_ring.wait_for_room(number)) {
      m_reads.pass_unread();
      return;
    }
    pipeline_slot& block = m_ring.slot_of(number);
    if (m_reads.read_and_pass(block)) {
      m_ring.mark_last(number);
    }
    block.take_apart(m_book, book_maker::worker);
    m_ring.mark_ready(number);
  }
}

class pipeline final : public block_pipeline {
 public:
  pipeline(input_file& file, std::uint64_t offset, const book_settings& book)
      : m_book(book), m_start_offset(offset), m_reads(file, offset) {}

  // Makes the slots for `workers` workers; false when not even one could be
  // had.
  bool make_slots(unsigned workers, memory_port& memory) { return m_ring.make(workers, memory); }
  // Starts up to `workers` workers; the pipeline works with as many as
  // started, or with none.
  void start_workers(thread_port& threads, unsigned workers) { m_workers.start(threads, workers); }
  export_block next_block() override;
  bool give_back() override;

 private:
  // Reads and takes apart the next block nobody has read yet, when nobody
  // has the reading turn and the block leaves a free slot for each worker;
  // false when it could not.
  bool take_apart_next();

  const book_settings m_book;
  std::uint64_t m_start_offset;  // of block 0 in the file
  block_reads m_reads;
  slot_ring m_ring;
  // Last, so that the workers are let go before what they use.
  block_workers m_workers{m_ring, m_reads, m_book};
  // Blocks handed to the run.
  std::uint64_t m_handed = 0;
  // The file could not be set back after the workers were let go.
  bool m_lost = false;
  char m_empty_block[export_stream::block_tail] = {};
};

bool pipeline::take_apart_next() {
  std::uint64_t number = m_reads.take_free_turn();
  if (number == k_no_block) {
    return false;
  }
  if (!m_ring.leaves_room(number, m_workers.count())) {
    m_reads.pass_unread();
    return false;
  }
  pipeline_slot& block = m_ring.slot_of(number);
  if (m_reads.read_and_pass(block)) {
    m_ring.mark_last(number);
  }
  block.take_apart(m_book, book_maker::run);
  m_ring.mark_ready(number);
  return true;
}

export_block pipeline::next_block() {
  // Asking for the next block gives the one before back.
  std::uint64_t number = m_handed;
  if (!m_ring.give_back_before(number)) {
    return {m_empty_block, 0, false, nullptr};
  }
  if (m_lost) {
    return {m_empty_block, 0, true, nullptr};
  }
  while (!m_ring.is_ready(number)) {
    if (!take_apart_next()) {
      m_ring.wait_ready(number);
    }
  }
  m_handed = number + 1;
  pipeline_slot& block = m_ring.slot_of(number);
  return {block.data(), block.size, block.failed, block.has_region ? &block.region : nullptr};
}

bool pipeline::give_back() {
  if (m_workers.count() == 0 && !m_ring.has_spares()) {
    return false;
  }
  // The run alone holds the slot of the block at hand and reads the next
  // when it asks: the workers go, the blocks they read ahead are read again.
  m_workers.stop();
  std::uint64_t next_offset = m_start_offset;
  if (m_handed > 0) {
    const pipeline_slot& at_hand = m_ring.slot_of(m_handed - 1);
    next_offset = at_hand.offset + at_hand.size;
  }
  m_ring.keep_one(m_handed);
  if (!m_reads.read_again_from(m_handed, next_offset)) {
    m_lost = true;
  }
  return true;
}

}  // namespace

std::unique_ptr<block_pipeline> start_pipeline(input_file& file, std::uint64_t offset,
                                               memory_port& memory, thread_port* threads,
                                               unsigned workers, const book_settings& book) {
  auto source = std::unique_ptr<pipeline>(new (std::nothrow) pipeline(file, offset, book));
  if (!source || !source->make_slots(threads != nullptr ? workers : 0, memory)) {
    return nullptr;
  }
  if (threads != nullptr && workers > 0) {
    source->start_workers(*threads, workers);
  }
  return source;
}

}  // namespace tolb

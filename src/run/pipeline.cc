// SPDX-License-Identifier: MIT
// The pipeline as the run sees it: the blocks handed out in order, taken
// apart by the run itself when no worker has done so, and the run going on
// alone when memory runs out.
#include "run/pipeline.h"

#include <new>

#include "run/pipeline_reads.h"
#include "run/pipeline_ring.h"
#include "run/pipeline_slot.h"
#include "run/pipeline_workers.h"

namespace tolb {
namespace {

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

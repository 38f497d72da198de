// SPDX-License-Identifier: MIT
#include "run/pipeline_workers.h"

#include <algorithm>
#include <new>

namespace tolb {

// Each worker loops alone: it takes the turn, waits for its block's slot, reads, and passes the
// turn on before the slow taking apart, so that another can read meanwhile. Starting settles for
// fewer threads than asked for; stopping ends both waits, drops the threads, then readies reads
// and ring for another start.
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
    // Reserved first, so that no push_back below can throw with a thread already started.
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
  // Only once the threads are gone: a worker not yet at its wait would otherwise miss the stop.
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

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "run/pipeline_reads.h"

#include <cstring>

#include "tolb/export_stream.h"

namespace tolb {
namespace {

// Passes a single reading turn among threads, so that blocks are read one at a time in file order.
// A thread takes the turn under the lock, reads with the lock released, then passes the turn on
// and wakes one waiter. Stopping empties the line and refuses turns until the reads go on.
void wake(block_reads::waiter* called) {
  if (called != nullptr) {
    called->woken.notify_one();
  }
}

}  // namespace

std::uint64_t block_reads::wait_for_turn(waiter& me) {
  std::unique_lock lock(m_mutex);
  // Woken to a turn that another took first, it goes back into line.
  while (m_taken && !m_stopping && !m_over) {
    me.is_woken = false;
    me.next = m_line;
    m_line = &me;
    // The flag is set under the lock, so a wake-up cannot be lost and a spurious one only waits
    // again.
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
  // An empty read ends the file as a fault does, and its block still counts as read.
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

// Needs the turn to be free, since its holder uses the file and the offset without the lock.
bool block_reads::read_again_from(std::uint64_t number, std::uint64_t offset) {
  std::lock_guard lock(m_mutex);
  // With 7 next and 4 asked for, blocks 4 to 6 are read again; with 4 next, the position already
  // stands there.
  if (m_next <= number) {
    return true;
  }
  m_next = number;
  m_over = false;
  m_offset = offset;
  return m_file.seek(offset);
}

}  // namespace tolb

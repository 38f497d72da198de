// SPDX-License-Identifier: MIT
#include "pipeline_reads.h"

#include <cstring>

#include "tolb/export_stream.h"

namespace tolb {

std::uint64_t block_reads::wait_for_turn() {
  std::unique_lock lock(m_mutex);
  if (m_taken && !m_stopping) {
    ++m_waiting;
    m_turn_passed.wait(lock, [this] { return !m_taken || m_stopping; });
    --m_waiting;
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
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    m_taken = false;
    ++m_next;
    m_over = ended;
    wake = m_waiting > 0;
  }
  if (wake) {
    m_turn_passed.notify_one();
  }
  return ended;
}

void block_reads::pass_unread() {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    m_taken = false;
    wake = m_waiting > 0;
  }
  if (wake) {
    m_turn_passed.notify_one();
  }
}

void block_reads::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_turn_passed.notify_all();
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

}  // namespace tolb

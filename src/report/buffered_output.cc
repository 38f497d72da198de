// SPDX-License-Identifier: MIT
#include "tolb/buffered_output.h"

#include <algorithm>
#include <cstring>

namespace tolb {

void buffered_output::attach(std::unique_ptr<output_file> file, std::function<void()> on_failure) {
  m_file = std::move(file);
  m_on_failure = std::move(on_failure);
  reserve();
  m_used = 0;
  m_failed = false;
  m_settle = nullptr;
}

void buffered_output::reserve() {
  if (!m_buffer) {
    m_buffer.reset(new char[k_buffer_size]);
  }
}

void buffered_output::write_text(std::string_view text) {
  while (m_file && !text.empty()) {
    if (m_used == k_buffer_size) {
      make_room();
      continue;
    }
    std::size_t take = std::min(text.size(), k_buffer_size - m_used);
    std::memcpy(m_buffer.get() + m_used, text.data(), take);
    m_used += take;
    text.remove_prefix(take);
  }
}

bool buffered_output::write_out() {
  if (m_settle) {
    m_settle();
  }
  if (m_used > 0 && !m_failed) {
    m_failed = !m_file->write_block(m_buffer, m_used, k_buffer_size);
  }
  m_used = 0;
  return !m_failed;
}

void buffered_output::make_room() {
  if (m_first_full) {
    auto first = std::move(m_first_full);
    m_first_full = nullptr;
    first();
  }
  if (!write_out()) {
    tell_failure();
  }
}

void buffered_output::settle() {
  if (m_file && !m_failed && !m_file->written_out()) {
    m_failed = true;
    tell_failure();
  }
}

void buffered_output::discard() {
  m_used = 0;
  m_failed = true;
}

void buffered_output::tell_failure() {
  if (m_on_failure) {
    auto on_failure = std::move(m_on_failure);
    m_on_failure = nullptr;
    on_failure();
  }
}

bool buffered_output::close() {
  if (!m_file) {
    return true;
  }
  bool written = write_out();
  bool closed = m_file->close();
  m_file.reset();
  m_on_failure = nullptr;
  m_settle = nullptr;
  m_first_full = nullptr;
  return written && closed;
}

void buffered_output::write_out_last() {
  m_settle = nullptr;
  m_first_full = nullptr;
  m_on_failure = nullptr;
  if (m_file) {
    if (m_used > 0 && !m_failed) {
      m_failed = !m_file->write_last(m_buffer.get(), m_used);
    }
    m_used = 0;
    m_file->close();
    m_file.reset();
  }
}

void buffered_output::abandon() {
  // A stop is under way: the others' failures are no longer told.
  m_settle = nullptr;
  m_first_full = nullptr;
  if (m_file) {
    write_out();
    m_file->close();
    m_file.reset();
  }
  m_on_failure = nullptr;
}

}  // namespace tolb

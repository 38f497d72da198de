// SPDX-License-Identifier: MIT
#include "tolb/buffered_output.h"

#include <algorithm>
#include <cstring>

#include "tolb/output_set.h"

namespace tolb {

void buffered_output::attach(std::unique_ptr<output_file> file) {
  m_file = std::move(file);
  reserve();
  m_used = 0;
  m_failed = false;
  m_held = false;
  m_taking = m_file != nullptr;
}

void buffered_output::reserve() {
  if (!m_buffer) {
    m_buffer.reset(new char[k_buffer_size]);
  }
}

void buffered_output::write_text(std::string_view text) {
  while (m_taking && !text.empty()) {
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

void buffered_output::put_in_room(std::string_view text) {
  if (m_buffer && m_used + text.size() <= k_buffer_size) {
    std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
    m_used += text.size();
  }
}

bool buffered_output::write_buffer() {
  if (m_used > 0 && !m_failed) {
    m_failed = !m_file->write_block(m_buffer, m_used, k_buffer_size);
  }
  m_used = 0;
  return !m_failed;
}

void buffered_output::make_room() {
  if (!m_taking) {
    return;
  }
  if (m_set != nullptr) {
    m_set->before_full_write_out(*this);
    m_set->settle();
    // The write-out of the output written first, or a write made before,
    // failed: this one is held as it stands.
    if (!m_taking) {
      return;
    }
  }
  if (!write_buffer()) {
    m_taking = false;
    if (m_set != nullptr) {
      m_set->hold(*this);
    }
  }
}

bool buffered_output::settle() {
  if (m_file && !m_failed && !m_file->written_out()) {
    m_failed = true;
    m_taking = false;
    return false;
  }
  return true;
}

void buffered_output::discard() {
  m_used = 0;
  m_failed = true;
  m_taking = false;
}

bool buffered_output::close() {
  if (!m_file) {
    return true;
  }
  bool written = write_buffer();
  bool closed = m_file->close();
  m_file.reset();
  m_taking = false;
  return written && closed;
}

void buffered_output::write_out_last() {
  m_taking = false;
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
  // A stop is under way: a failure here is no longer told.
  m_taking = false;
  if (m_file) {
    write_buffer();
    m_file->close();
    m_file.reset();
  }
}

}  // namespace tolb

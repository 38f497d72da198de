// SPDX-License-Identifier: MIT
#include "tolb/buffered_output.h"

#include <algorithm>
#include <cstring>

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

// The set of the run's outputs.

void output_set::add(buffered_output& output) {
  output.m_set = this;
  m_outputs.push_back(&output);
}

void output_set::settle() {
  if (m_failed != nullptr) {
    return;
  }
  // Every output is settled, also behind the first that failed: a stop
  // signal that cut that write short stops the run as a signal, and what
  // the others hold is then written out but where their own writes failed.
  for (buffered_output* output : m_outputs) {
    if (!output->settle() && m_failed == nullptr) {
      hold(*output);
    }
  }
}

buffered_output* output_set::take_failure() {
  if (!failure_pending()) {
    return nullptr;
  }
  m_taken = true;
  return m_failed;
}

void output_set::discard() {
  for (buffered_output* output : m_outputs) {
    output->discard();
  }
}

bool output_set::write_alone() {
  bool given = false;
  for (buffered_output* output : m_outputs) {
    given = output->write_alone() || given;
  }
  return given;
}

void output_set::before_full_write_out(const buffered_output& output) {
  if (m_first != nullptr && m_first != &output) {
    buffered_output* first = m_first;
    m_first = nullptr;
    first->write_out_now();
  }
}

void output_set::hold(buffered_output& output) {
  if (m_failed == nullptr) {
    m_failed = &output;
  }
  for (buffered_output* each : m_outputs) {
    each->m_taking = false;
    each->m_held = true;
  }
}

}  // namespace tolb

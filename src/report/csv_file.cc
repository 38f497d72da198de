// SPDX-License-Identifier: MIT
#include "tolb/csv_file.h"

#include <cstring>

namespace tolb {

void csv_file::attach(std::unique_ptr<output_file> file, std::function<void()> on_failure) {
  m_file = std::move(file);
  m_on_failure = std::move(on_failure);
  m_buffer.reset(new char[k_buffer_size]);
  m_used = 0;
  m_failed = false;
}

bool csv_file::write_out() {
  if (m_used > 0 && !m_failed) {
    m_failed = !m_file->write(m_buffer.get(), m_used);
  }
  m_used = 0;
  return !m_failed;
}

void csv_file::write(std::string_view rows) {
  if (!m_file) {
    return;
  }
  while (!rows.empty()) {
    if (m_used == k_buffer_size && !write_out()) {
      if (m_on_failure) {
        auto on_failure = std::move(m_on_failure);
        m_on_failure = nullptr;
        on_failure();
      }
      return;
    }
    std::size_t take = std::min(rows.size(), k_buffer_size - m_used);
    std::memcpy(m_buffer.get() + m_used, rows.data(), take);
    m_used += take;
    rows.remove_prefix(take);
  }
}

bool csv_file::close() {
  if (!m_file) {
    return true;
  }
  bool written = write_out();
  bool closed = m_file->close();
  m_file.reset();
  m_on_failure = nullptr;
  return written && closed;
}

void csv_file::abandon() {
  if (m_file) {
    write_out();
    m_file->close();
    m_file.reset();
  }
  m_on_failure = nullptr;
}

}  // namespace tolb

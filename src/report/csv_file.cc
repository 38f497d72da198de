// SPDX-License-Identifier: MIT
#include "tolb/csv_file.h"

#include <algorithm>
#include <cstring>

namespace tolb {

void csv_file::write(std::string_view rows) {
  while (m_file && !rows.empty()) {
    if (m_used == k_buffer_size) {
      make_room();
      continue;
    }
    std::size_t take = std::min(rows.size(), k_buffer_size - m_used);
    std::memcpy(m_buffer.get() + m_used, rows.data(), take);
    m_used += take;
    rows.remove_prefix(take);
  }
}

}  // namespace tolb

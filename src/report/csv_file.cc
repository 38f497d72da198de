// SPDX-License-Identifier: MIT
#include "tolb/csv_file.h"

namespace tolb {

// The buffer is written out only where a row ends, so that whatever a
// failed write leaves in the file is whole rows.
void csv_file::write(std::string_view rows) {
  while (m_taking && !rows.empty()) {
    std::size_t room = k_buffer_size - m_used;
    std::size_t take = rows.size();
    if (take > room) {
      // 0 when no row ends within the room.
      take = room == 0 ? 0 : rows.rfind('\n', room - 1) + 1;
    }
    if (take == 0 && m_used > 0) {
      make_room();
      continue;
    }
    // A row longer than the whole buffer goes out as it comes; no row is.
    take = take == 0 ? rows.size() : take;
    write_text(rows.substr(0, take));
    rows.remove_prefix(take);
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/export_stream.h"

#include <algorithm>

namespace tolb {
namespace {
constexpr std::size_t k_block_size = export_stream::block_size;
constexpr std::size_t k_block_tail = export_stream::block_tail;
constexpr char k_ctrl_z = 0x1a;
}  // namespace

export_stream::export_stream(input_file& file)
    : m_file(file), m_own_block(new char[k_block_size + k_block_tail]()) {
  m_block = m_own_block.get();
}

void export_stream::detach() {
  m_source = nullptr;
  m_block = m_own_block.get();
  m_block_offset += m_block_size;
  m_block_size = 0;
  m_next = 0;
  m_region = nullptr;
  m_region_start = static_cast<std::size_t>(-1);
  m_at_end = true;
  std::memset(m_block, 0, k_block_tail);
}

void export_stream::skip_region() {
  m_next = m_region_end;
  m_region = nullptr;
  m_region_start = static_cast<std::size_t>(-1);
}

bool export_stream::fill() {
  m_block_offset += m_block_size;
  m_block_size = 0;
  m_next = 0;
  m_region = nullptr;
  m_region_start = static_cast<std::size_t>(-1);
  if (m_source) {
    export_block block = m_source->next_block();
    m_block = block.data;
    m_block_size = block.size;
    if (block.region) {
      m_region = block.region;
      m_region_start = block.region_start;
      m_region_end = block.region_end;
    }
    m_failed = block.failed;
    m_at_end = block.size == 0 && !block.failed;
    return block.size > 0;
  }
  m_block = m_own_block.get();
  std::ptrdiff_t got = m_file.read(m_block, k_block_size);
  bool filled = false;
  if (got < 0) {
    m_failed = true;
  } else if (got == 0) {
    m_at_end = true;
  } else {
    m_block_size = static_cast<std::size_t>(got);
    filled = true;
  }
  std::memset(m_block + m_block_size, 0, k_block_tail);
  return filled;
}

bool export_stream::seek(std::uint64_t offset) {
  if (!m_file.seek(offset)) {
    return false;
  }
  m_block_offset = offset;
  m_block_size = 0;
  m_next = 0;
  m_at_end = false;
  m_failed = false;
  m_block = m_own_block.get();
  m_region = nullptr;
  m_region_start = static_cast<std::size_t>(-1);
  std::memset(m_block, 0, k_block_tail);
  return true;
}

piece_status export_stream::next_piece_slowly(std::string_view& text) {
  std::size_t length = 0;
  std::size_t text_end = max_piece + 1;  // position of the first NUL, if any
  while (!m_at_end && !m_failed) {
    if (m_next == m_block_size && !fill()) {
      break;
    }
    const char* start = m_block + m_next;
    std::size_t room = m_block_size - m_next;
    while (room > 0 && length < max_piece) {
      char c = *start++;
      --room;
      if (c == '\r') {
        continue;
      }
      if (c == k_ctrl_z) {
        m_at_end = true;
        --start;  // the data ends before the Ctrl-Z byte
        break;
      }
      if (c == '\0' && text_end > length) {
        text_end = length;
      }
      m_line[length++] = c;
      if (c == '\n') {
        m_next = static_cast<std::size_t>(start - m_block);
        text = {m_line, std::min(length, text_end)};
        return piece_status::piece;
      }
    }
    m_next = static_cast<std::size_t>(start - m_block);
    if (length == max_piece) {
      break;
    }
  }
  if (length > 0) {
    text = {m_line, std::min(length, text_end)};
    return piece_status::piece;
  }
  return m_failed ? piece_status::read_error : piece_status::end;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/export_stream.h"

#include <algorithm>

namespace tolb {
namespace {
// Large enough that the system calls are few (ten thousand for 650 MB),
// small enough that the block, copied in by the system, stays in the
// processor's second-level cache beside the report text written meanwhile
// while its lines are taken apart: 64 KiB measured about 5 per cent faster
// than 256 KiB. The memory stays the same whatever the size of the export.
constexpr std::size_t k_block_size = 64 * 1024;
// Behind the block: a NUL that stops the search for a line's end, then room
// for the word-sized reads that search makes.
constexpr std::size_t k_block_tail = 16;
constexpr char k_ctrl_z = 0x1a;
}  // namespace

export_stream::export_stream(input_file& file)
    : m_file(file), m_block(new char[k_block_size + k_block_tail]()) {}

bool export_stream::fill() {
  m_block_offset += m_block_size;
  m_block_size = 0;
  m_next = 0;
  std::ptrdiff_t got = m_file.read(m_block.get(), k_block_size);
  bool filled = false;
  if (got < 0) {
    m_failed = true;
  } else if (got == 0) {
    m_at_end = true;
  } else {
    m_block_size = static_cast<std::size_t>(got);
    filled = true;
  }
  std::memset(m_block.get() + m_block_size, 0, k_block_tail);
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
  std::memset(m_block.get(), 0, k_block_tail);
  return true;
}

piece_status export_stream::next_piece_slowly(std::string_view& text) {
  std::size_t length = 0;
  std::size_t text_end = max_piece + 1;  // position of the first NUL, if any
  while (!m_at_end && !m_failed) {
    if (m_next == m_block_size && !fill()) {
      break;
    }
    const char* start = m_block.get() + m_next;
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
        m_next = static_cast<std::size_t>(start - m_block.get());
        text = {m_line, std::min(length, text_end)};
        return piece_status::piece;
      }
    }
    m_next = static_cast<std::size_t>(start - m_block.get());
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

// SPDX-License-Identifier: MIT
#include "tolb/export_stream.h"

namespace tolb {
namespace {
// Hands out a file's text piece by piece: next_piece asks the cutter, and when that needs more
// bytes, fill reads a block and enters it. seek drops all state tied to the old place.
constexpr std::size_t k_block_size = export_stream::block_size;
constexpr std::size_t k_block_tail = export_stream::block_tail;
}  // namespace

export_stream::export_stream(input_file& file)
    : m_file(file), m_own_block(new char[k_block_size + k_block_tail]()) {
  m_cutter.enter(m_own_block.get(), 0);
}

bool export_stream::fill() {
  // Adds the size of the block before: after a seek to 500 the first fill stays at 500, and once
  // that block gave 4000 bytes the next one starts at 4500.
  m_block_offset += m_block_size;
  m_block_size = 0;
  char* block = m_own_block.get();
  std::ptrdiff_t got = m_file.read(block, k_block_size);
  bool filled = false;
  if (got < 0) {
    m_failed = true;
  } else if (got == 0) {
    m_at_end = true;
  } else {
    m_block_size = static_cast<std::size_t>(got);
    filled = true;
  }
  std::memset(block + m_block_size, 0, k_block_tail);
  m_cutter.enter(block, m_block_size);
  return filled;
}

bool export_stream::seek(std::uint64_t offset) {
  if (!m_file.seek(offset)) {
    return false;
  }
  m_block_offset = offset;
  m_block_size = 0;
  m_at_end = false;
  m_failed = false;
  // A fresh cutter forgets a half-gathered piece and an end mark met before the seek.
  m_cutter = line_cutter{};
  std::memset(m_own_block.get(), 0, k_block_tail);
  m_cutter.enter(m_own_block.get(), 0);
  return true;
}

piece_status export_stream::next_piece(std::string_view& text) {
  for (;;) {
    switch (m_cutter.next(text)) {
      case line_cutter::cut::piece:
        return piece_status::piece;
      case line_cutter::cut::end:
        m_at_end = true;
        return piece_status::end;
      case line_cutter::cut::more:
        break;
    }
    if (m_at_end || m_failed || !fill()) {
      // Text still held without a line end goes out first; the end or the error is reported by the
      // following call.
      if (m_cutter.rest(text)) {
        return piece_status::piece;
      }
      return m_failed ? piece_status::read_error : piece_status::end;
    }
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/line_cutter.h"

#include <algorithm>
#include <cstring>

namespace tolb {
namespace {
constexpr char k_ctrl_z = 0x1a;
}  // namespace

std::string_view line_cutter::deliver(const char* text) {
  std::string_view piece{text, std::min(m_length, m_text_end)};
  m_length = 0;
  m_text_end = k_max_piece + 1;
  return piece;
}

line_cutter::cut line_cutter::next_slowly(std::string_view& piece) {
  if (m_ended) {
    return cut::end;
  }
  // A piece begun in this block is gathered where it lies: every byte is
  // written at or before the place it was read from.
  char* gathered = m_length > 0 ? m_begun : m_at;
  while (m_at < m_end) {
    char c = *m_at++;
    if (c == '\r') {
      continue;
    }
    if (c == k_ctrl_z) {
      m_ended = true;
      --m_at;  // the data ends before the Ctrl-Z byte
      if (m_length == 0) {
        return cut::end;
      }
      piece = deliver(gathered);
      return cut::piece;
    }
    if (c == '\0' && m_text_end > m_length) {
      m_text_end = m_length;
    }
    gathered[m_length++] = c;
    if (c == '\n' || m_length == k_max_piece) {
      piece = deliver(gathered);
      return cut::piece;
    }
  }
  if (gathered != m_begun && m_length > 0) {
    std::memcpy(m_begun, gathered, m_length);
  }
  return cut::more;
}

bool line_cutter::rest(std::string_view& piece) {
  if (m_length == 0) {
    return false;
  }
  piece = deliver(m_begun);
  return true;
}

}  // namespace tolb

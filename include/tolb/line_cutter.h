// SPDX-License-Identifier: MIT
// The export's text cut into pieces, block after block, by the finance
// program's stream rules: carriage returns are dropped, a Ctrl-Z byte ends
// the data, a piece ends behind its line feed or at 97 bytes, so an
// overlong line comes piece by piece like separate lines, and the text of a
// piece ends at its first NUL byte. Whoever reads the export (the check of
// its header, a worker taking a block apart, the run at a block's edge)
// cuts it here.
#pragma once

#include <cstddef>
#include <string_view>

#include "tolb/plain_line.h"

namespace tolb {

class line_cutter {
 public:
  enum class cut {
    piece,  // a piece was cut
    more,   // the bytes given are used up; a piece begun is kept
    end,    // a Ctrl-Z ended the data
  };

  // Cuts on from `from` in the block at `data`, whose bytes up to `size`
  // are the export's and are followed by at least 16 readable bytes, the
  // first a NUL. A piece begun in the block before is carried on, its text
  // valid until the next call. A piece that lies in the block is gathered
  // in place, so its text stays valid as long as the block.
  void enter(char* data, std::size_t size, std::size_t from = 0) {
    m_block = data;
    m_at = data + from;
    m_end = data + size;
  }
  // The next piece into `piece`.
  cut next(std::string_view& piece);
  // Cuts piece after piece and hands each to take(piece), until take
  // returns false (then piece), the bytes given are used up (more) or the
  // data ends (end). The same pieces as next() gives, with the place in the
  // block kept in a register between them.
  template <class Take>
  cut each_piece(Take&& take);
  // At the end of the export (or a failed read): the piece begun, if any,
  // as the last piece; false when there is none.
  bool rest(std::string_view& piece);
  // The offset in the block of the first byte not cut yet.
  std::size_t offset() const { return static_cast<std::size_t>(m_at - m_block); }

 private:
  // The quick path: the plain line at `at`, which `at` is moved past;
  // false when the piece there needs the exact rules.
  static bool cut_plain(char*& at, const char* end, std::string_view& piece);
  // The exact reading byte by byte, for every piece the quick path
  // declines.
  cut next_slowly(std::string_view& piece);
  std::string_view deliver(const char* text);

  char* m_block = nullptr;
  char* m_at = nullptr;
  char* m_end = nullptr;
  bool m_ended = false;  // a Ctrl-Z was met
  // The piece begun in an earlier block: its bytes so far, and where its
  // text ends (its first NUL) if it holds one.
  std::size_t m_length = 0;
  std::size_t m_text_end = k_max_piece + 1;
  char m_begun[k_max_piece + 3] = {};
};

inline bool line_cutter::cut_plain(char*& at, const char* end, std::string_view& piece) {
  plain_line line;
  if (!next_plain_line(at, end, line)) {
    return false;
  }
  // The carriage return of a CR LF is dropped by putting the line feed in
  // its place; the piece ends there.
  const_cast<char*>(line.text.data())[line.text.size() - 1] = '\n';
  at = const_cast<char*>(line.next);
  piece = line.text;
  return true;
}

inline line_cutter::cut line_cutter::next(std::string_view& piece) {
  if (m_length == 0 && cut_plain(m_at, m_end, piece)) {
    return cut::piece;
  }
  return next_slowly(piece);
}

template <class Take>
line_cutter::cut line_cutter::each_piece(Take&& take) {
  char* at = m_at;
  char* const end = m_end;
  // Only a piece carried in from the block before can be unfinished here:
  // every piece delivered leaves none begun. So the length begun, which
  // any store into the block may alias, is read once, not at every piece.
  bool carried = m_length != 0;
  for (;;) {
    std::string_view piece;
    if (carried || !cut_plain(at, end, piece)) {
      carried = false;
      m_at = at;
      // The exact reading's piece apart: its address is taken, and the
      // quick path's piece stays in registers.
      std::string_view exact;
      cut step = next_slowly(exact);
      if (step != cut::piece) {
        return step;
      }
      at = m_at;
      piece = exact;
    }
    m_at = at;
    if (!take(piece)) {
      return cut::piece;
    }
  }
}

}  // namespace tolb

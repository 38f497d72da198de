// SPDX-License-Identifier: MIT
// The export read as the finance program's text stream: carriage returns are
// dropped, a Ctrl-Z byte ends the data, and lines come in pieces of at most 97
// bytes, so an overlong line is handled piece by piece like separate lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tolb/platform.h"

namespace tolb {

enum class piece_status { piece, end, read_error };

class export_stream {
 public:
  // The longest piece: a read of 98 characters including the terminator.
  static constexpr std::size_t max_piece = 97;

  explicit export_stream(input_file& file);
  export_stream(const export_stream&) = delete;
  export_stream& operator=(const export_stream&) = delete;

  // Delivers the next piece into `text` (valid until the next call). Its text
  // ends at the piece's first NUL byte. end: end of file or Ctrl-Z.
  piece_status next_piece(std::string_view& text);
  // Byte offset in the file just behind the last piece delivered.
  std::uint64_t position() const { return m_block_offset + m_next; }
  // Goes to a byte offset; false when the file cannot be repositioned.
  bool seek(std::uint64_t offset);

 private:
  bool fill();

  input_file& m_file;
  std::unique_ptr<char[]> m_block;
  std::size_t m_block_size = 0;   // valid bytes in m_block
  std::size_t m_next = 0;         // next byte to look at in m_block
  std::uint64_t m_block_offset = 0;  // file offset of m_block[0]
  bool m_at_end = false;          // end of file or Ctrl-Z met
  bool m_failed = false;
  char m_line[max_piece + 3] = {};
};

}  // namespace tolb

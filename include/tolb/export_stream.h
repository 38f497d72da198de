// SPDX-License-Identifier: MIT
// The export read as the finance program's text stream: carriage returns are
// dropped, a Ctrl-Z byte ends the data, and lines come in pieces of at most 97
// bytes, so an overlong line is handled piece by piece like separate lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "tolb/plain_line.h"
#include "tolb/platform.h"

namespace tolb {

enum class piece_status { piece, end, read_error };

struct export_region;

// A block of the export read ahead of the stream: its bytes, followed by at
// least 16 NUL bytes, and a region of whole records in it that was taken
// apart already (see export_region.h), or none. The stream knows of the
// region only where it begins and ends.
struct export_block {
  char* data = nullptr;
  std::size_t size = 0;  // 0 at the end of the file or after a failed read
  bool failed = false;   // the read failed
  const export_region* region = nullptr;
  std::size_t region_start = 0;  // offsets in the block
  std::size_t region_end = 0;
};

// Where the stream takes its blocks from once the scan has begun, instead of
// reading them itself: the same bytes, read in the same blocks.
class block_source {
 public:
  virtual ~block_source() = default;
  // The block after the one handed out last, which is given back by this
  // call; waits until it is ready.
  virtual export_block next_block() = 0;
};

class export_stream {
 public:
  static constexpr std::size_t max_piece = k_max_piece;
  // Large enough that the system calls and the hand-overs between threads
  // are few (10,000 for 650 MB), small enough that the block, copied in by
  // the system, stays in the second-level cache of the processor that takes
  // it apart; larger blocks make the system's copy dearer. The memory stays
  // the same whatever the size of the export.
  static constexpr std::size_t block_size = 128 * 1024;
  // Behind every block: a NUL that stops the search for a line's end, then
  // room for the word-sized reads that search makes.
  static constexpr std::size_t block_tail = 16;

  explicit export_stream(input_file& file);
  export_stream(const export_stream&) = delete;
  export_stream& operator=(const export_stream&) = delete;

  // Delivers the next piece into `text` (valid until the next call). Its text
  // ends at the piece's first NUL byte. end: end of file or Ctrl-Z.
  piece_status next_piece(std::string_view& text);
  // Byte offset in the file just behind the last piece delivered.
  std::uint64_t position() const { return m_block_offset + m_next; }
  // Byte offset in the file of the next block to be read.
  std::uint64_t file_position() const { return m_block_offset + m_block_size; }
  // Goes to a byte offset; false when the file cannot be repositioned.
  bool seek(std::uint64_t offset);

  // Takes further blocks from `source` instead of reading them.
  void attach(block_source& source) { m_source = &source; }
  // Lets go of the source, whose blocks must not be used any more: the
  // stream then stands at its end.
  void detach();
  // True once the end of the data or a failed read was met.
  bool finished() const { return m_at_end || m_failed; }
  // The region that begins at the next byte, if one does.
  const export_region* region_at_hand() const {
    return m_next == m_region_start ? m_region : nullptr;
  }
  // Goes past the region at hand, whose records the caller has dealt with.
  void skip_region();

 private:
  // The exact byte-by-byte reading, for everything the fast path declines.
  piece_status next_piece_slowly(std::string_view& text);
  bool fill();

  input_file& m_file;
  block_source* m_source = nullptr;
  std::unique_ptr<char[]> m_own_block;  // the block read by the stream itself
  char* m_block = nullptr;              // the block, then a NUL and a word of NULs
  const export_region* m_region = nullptr;
  std::size_t m_region_start = static_cast<std::size_t>(-1);
  std::size_t m_region_end = 0;
  std::size_t m_block_size = 0;      // valid bytes in m_block
  std::size_t m_next = 0;            // next byte to look at in m_block
  std::uint64_t m_block_offset = 0;  // file offset of m_block[0]
  bool m_at_end = false;             // end of file or Ctrl-Z met
  bool m_failed = false;
  char m_line[max_piece + 3] = {};
};

inline piece_status export_stream::next_piece(std::string_view& text) {
  // The block always ends with a NUL, so the search for the line's end
  // stops inside it; a line that reaches the end of the block goes the slow
  // way.
  char* start = m_block + m_next;
  plain_line line;
  if (next_plain_line(start, m_block + m_block_size, line)) {
    // A carriage return is dropped by putting the line feed in its place;
    // the block is never read again behind m_next.
    char* last = start + line.text.size() - 1;
    *last = '\n';
    m_next = static_cast<std::size_t>(line.next - m_block);
    text = line.text;
    return piece_status::piece;
  }
  return next_piece_slowly(text);
}

}  // namespace tolb

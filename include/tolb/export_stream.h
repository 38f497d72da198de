// SPDX-License-Identifier: MIT
// The export read block by block, and cut into the pieces of the finance
// program's text stream (line_cutter.h) for the check of its header.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "tolb/line_cutter.h"
#include "tolb/platform.h"

namespace tolb {

enum class piece_status { piece, end, read_error };

struct export_region;

// A block of the export: its bytes, followed by at least 16 bytes, the first
// a NUL, and a region of records in it that was taken apart already (see
// region_scan.h), or none.
struct export_block {
  char* data = nullptr;
  std::size_t size = 0;  // 0 at the end of the file or after a failed read
  bool failed = false;   // the read failed
  const export_region* region = nullptr;
};

// Where the scan takes the export's blocks from, in the file's order.
class block_source {
 public:
  virtual ~block_source() = default;
  // The block after the one handed out last, which is given back by this
  // call; waits until it is ready.
  virtual export_block next_block() = 0;
};

class export_stream {
 public:
  // Large enough that the system calls and the hand-overs between threads
  // are few, small enough that the block, copied in by the system, stays in
  // the second-level cache of the processor that takes it apart; larger
  // blocks make the system's copy dearer. The memory stays the same
  // whatever the size of the export.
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
  std::uint64_t position() const { return m_block_offset + m_cutter.offset(); }
  // Byte offset in the file of the next block to be read.
  std::uint64_t file_position() const { return m_block_offset + m_block_size; }
  // Goes to a byte offset; false when the file cannot be repositioned.
  bool seek(std::uint64_t offset);

 private:
  bool fill();

  input_file& m_file;
  std::unique_ptr<char[]> m_own_block;  // the block, then a NUL and a word of NULs
  line_cutter m_cutter;
  std::size_t m_block_size = 0;      // valid bytes in the block
  std::uint64_t m_block_offset = 0;  // file offset of the block's first byte
  bool m_at_end = false;             // end of file or Ctrl-Z met
  bool m_failed = false;
};

}  // namespace tolb

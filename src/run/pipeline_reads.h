// SPDX-License-Identifier: MIT
// The reads of the export into the pipeline's slots, in the file's order:
// only the thread that has the ring's reading turn reads, with no lock
// held, and the turn hands the place in the file on to the next reader.
#pragma once

#include <cstdint>

#include "pipeline_slot.h"
#include "tolb/platform.h"

namespace tolb {

class block_reads {
 public:
  // Reads from `file`, whose next byte is at `offset`.
  block_reads(input_file& file, std::uint64_t offset) : m_file(file), m_offset(offset) {}

  // Reads the file's next block into `target`, the block's tail zeroed
  // behind it; true when the file ended or failed there.
  bool read_into(pipeline_slot& target);
  // Reads on from `offset` in the file; false when the file could not be
  // set back.
  bool read_again_at(std::uint64_t offset);

 private:
  input_file& m_file;
  std::uint64_t m_offset;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "pipeline_reads.h"

#include <cstring>

#include "tolb/export_stream.h"

namespace tolb {

bool block_reads::read_into(pipeline_slot& target) {
  char* data = target.data();
  std::ptrdiff_t got = m_file.read(data, export_stream::block_size);
  target.failed = got < 0;
  target.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  target.offset = m_offset;
  m_offset += target.size;
  std::memset(data + target.size, 0, export_stream::block_tail);
  return got <= 0;
}

bool block_reads::read_again_at(std::uint64_t offset) {
  m_offset = offset;
  return m_file.seek(offset);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdlib>

#include "tolb/large_block.h"

namespace tolb {

// Large pages need a right that an ordinary user lacks, so large blocks are
// committed pages of the usual size; the system hands them out zeroed.
large_block::large_block(std::size_t bytes, block_use use) {
  if (bytes == 0) {
    return;
  }
  m_use = use;
  m_data = use != block_use::mapped && bytes < k_system_bytes
               ? std::calloc(1, bytes)
               : VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  m_bytes = m_data != nullptr ? bytes : 0;
}

void large_block::release() {
  if (m_data == nullptr) {
    return;
  }
  if (m_use != block_use::mapped && m_bytes < k_system_bytes) {
    std::free(m_data);
  } else {
    VirtualFree(m_data, 0, MEM_RELEASE);
  }
  m_data = nullptr;
  m_bytes = 0;
}

}  // namespace tolb

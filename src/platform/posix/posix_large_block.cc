// SPDX-License-Identifier: MIT
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "tolb/large_block.h"

namespace tolb {
namespace {

constexpr std::size_t k_page = large_block::k_system_bytes;

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + k_page - 1) / k_page * k_page;
}

void make_present(void* block, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (madvise(block, size, MADV_POPULATE_WRITE) == 0) {
    return;
  }
#endif
  // An older system: a write to every small page does the same.
  auto* bytes = static_cast<volatile char*>(block);
  for (std::size_t at = 0; at < size; at += 4096) {
    bytes[at] = 0;
  }
}

// A mapping of whole large pages on a large page's boundary (the system
// backs only aligned ones with large pages): one page more is mapped and
// the ends cut off.
void* map_aligned(std::size_t bytes, block_use use) {
  std::size_t size = whole_pages(bytes);
  void* mapped =
      mmap(nullptr, size + k_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return nullptr;
  }
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + k_page - 1) / k_page * k_page;
  if (aligned > start) {
    munmap(mapped, aligned - start);
  }
  std::uintptr_t end = start + size + k_page;
  if (end > aligned + size) {
    munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  }
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Only advice: where the system keeps large pages for those that ask,
  // this asks; refused, the block still serves in small pages.
  madvise(block, size, MADV_HUGEPAGE);
#endif
  if (use == block_use::whole) {
    make_present(block, size);
  }
  return block;
}

}  // namespace

large_block::large_block(std::size_t bytes, block_use use) {
  if (bytes == 0) {
    return;
  }
  m_data = bytes < k_page ? std::calloc(1, bytes) : map_aligned(bytes, use);
  m_bytes = m_data != nullptr ? bytes : 0;
}

void large_block::release() {
  if (m_data == nullptr) {
    return;
  }
  if (m_bytes < k_page) {
    std::free(m_data);
  } else {
    munmap(m_data, whole_pages(m_bytes));
  }
  m_data = nullptr;
  m_bytes = 0;
}

}  // namespace tolb

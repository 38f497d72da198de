// SPDX-License-Identifier: MIT
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "tolb/large_block.h"

namespace tolb {
namespace {

constexpr std::size_t k_page = large_block::k_system_bytes;
// Every block is a mapping of its own, however small: when one cannot be
// had the C library's heap is left as it was. A heap that once failed to
// grow serves later requests otherwise (and otherwise again once the
// process has had threads), so a block tried once more after the helpers
// gave theirs back finds exactly the room the run alone would find.

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + k_page - 1) / k_page * k_page;
}

// A zero written to every small page of zeroed memory: each page is then
// had at its first fault, as a page of its own.
void touch_every_page(void* block, std::size_t size) {
  auto* bytes = static_cast<volatile char*>(block);
  for (std::size_t at = 0; at < size; at += 4096) {
    bytes[at] = 0;
  }
  if (size > 0) {
    bytes[size - 1] = 0;
  }
}

void make_pages_present(void* block, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (madvise(block, size, MADV_POPULATE_WRITE) == 0) {
    return;
  }
#endif
  // An older system: a write to every small page does the same.
  touch_every_page(block, size);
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
    make_pages_present(block, size);
  }
  return block;
}

}  // namespace

large_block::large_block(std::size_t bytes, block_use use) {
  if (bytes == 0) {
    return;
  }
  if (use == block_use::mapped) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_data = mapped == MAP_FAILED ? nullptr : mapped;
  } else if (bytes < k_page) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_data = mapped == MAP_FAILED ? nullptr : mapped;
    if (m_data != nullptr && use == block_use::whole) {
      make_pages_present(m_data, bytes);
    }
  } else {
    m_data = map_aligned(bytes, use);
  }
  m_bytes = m_data != nullptr ? bytes : 0;
  m_use = use;
}

void large_block::release() {
  if (m_data == nullptr) {
    return;
  }
  if (m_use == block_use::mapped || m_bytes < k_page) {
    munmap(m_data, m_bytes);
  } else {
    munmap(m_data, whole_pages(m_bytes));
  }
  m_data = nullptr;
  m_bytes = 0;
}

}  // namespace tolb

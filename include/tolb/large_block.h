// SPDX-License-Identifier: MIT
// Zero-filled memory for the tables that grow with the number of payees.
// Large ones are taken straight from the system, in large pages where it
// gives them: first touching tens of MiB in small pages costs more than
// everything else done with them, and their lookups jump across all of it.
#pragma once

#include <cstddef>
#include <utility>

namespace tolb {

// How a block will be used: `sparse` ones get their pages as they are
// touched; every page of a `whole` one is used soon, so all are made present
// at once (a table read before it is written would otherwise be shown the
// system's shared zero page first, and each write then costs a second
// fault and a flush of every processor's address cache).
// A `mapped` one is taken straight from the system in pages of the usual
// size whatever its size, and given straight back, so that what it held is
// free for others at once.
enum class block_use { sparse, whole, mapped };

class large_block {
 public:
  large_block() = default;
  // `bytes` of zeroed memory, aligned for any type; empty (null data) when
  // memory ran out.
  explicit large_block(std::size_t bytes, block_use use = block_use::sparse);
  ~large_block() { release(); }
  large_block(large_block&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_bytes(std::exchange(other.m_bytes, 0)),
        m_use(other.m_use) {}
  large_block& operator=(large_block&& other) noexcept {
    if (this != &other) {
      release();
      m_data = std::exchange(other.m_data, nullptr);
      m_bytes = std::exchange(other.m_bytes, 0);
      m_use = other.m_use;
    }
    return *this;
  }
  large_block(const large_block&) = delete;
  large_block& operator=(const large_block&) = delete;

  void* data() const { return m_data; }
  std::size_t size() const { return m_bytes; }
  explicit operator bool() const { return m_data != nullptr; }

  // Blocks from this size on come from the system in whole large pages.
  static constexpr std::size_t k_system_bytes = std::size_t{2} << 20;

 private:
  void release();

  void* m_data = nullptr;
  std::size_t m_bytes = 0;
  block_use m_use = block_use::sparse;
};

}  // namespace tolb

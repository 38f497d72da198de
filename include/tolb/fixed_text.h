// SPDX-License-Identifier: MIT
// Texts of bounded length, as the record fields are: fixed_text keeps its
// characters inside its owner, and copying into it cuts the text to its
// capacity, so nothing ever overruns; field_view keeps as many of a text
// that lives elsewhere. With the short copy that fixed_text and the detail
// lines rest on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolb {

namespace fixed_text_detail {

// Copies n bytes between buffers that do not overlap. The texts are short
// (at most 99 bytes), so a few word-sized moves, the last ones overlapping
// those before, beat a call of the library copy, whose set-up costs more
// than the copy itself at these lengths.
// Only the moves that a text of at most Capacity bytes can need are built.
template <std::size_t Capacity>
inline void copy_short(char* to, const char* from, std::size_t n) {
  if constexpr (Capacity >= 16) {
    if (n >= 16) {
      for (std::size_t i = 0; i + 16 < n; i += 16) {
        std::memcpy(to + i, from + i, 16);
      }
      std::memcpy(to + n - 16, from + n - 16, 16);
      return;
    }
  }
  if constexpr (Capacity >= 8) {
    if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
      return;
    }
  }
  if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace fixed_text_detail

template <std::size_t Capacity>
class fixed_text {
 public:
  static constexpr std::size_t capacity = Capacity;

  fixed_text() = default;
  explicit fixed_text(std::string_view text) { assign(text); }

  // Copies at most Capacity characters of text.
  void assign(std::string_view text) {
    m_size = std::min(text.size(), Capacity);
    // The text may be a part of this one (a later part of its own text);
    // only then must the bytes be moved with care. An empty view may carry no pointer.
    auto from = reinterpret_cast<std::uintptr_t>(text.data());
    auto own = reinterpret_cast<std::uintptr_t>(m_data);
    if (from < own + sizeof m_data && from + m_size > own) {
      if (m_size > 0) {
        std::memmove(m_data, text.data(), m_size);
      }
    } else {
      fixed_text_detail::copy_short<Capacity>(m_data, text.data(), m_size);
    }
    m_data[m_size] = '\0';
  }
  // Drops every character equal to c, keeping the order of the others.
  void remove_all(char c) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_size; ++i) {
      if (m_data[i] != c) {
        m_data[kept++] = m_data[i];
      }
    }
    m_size = kept;
    m_data[m_size] = '\0';
  }
  std::string_view view() const { return {m_data, m_size}; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const char* c_str() const { return m_data; }

 private:
  char m_data[Capacity + 1] = {};
  std::size_t m_size = 0;
};

// A field that keeps at most Capacity characters of a text that lives
// elsewhere (in the block of the export being taken apart), as fixed_text
// keeps them in itself.
template <std::size_t Capacity>
class field_view {
 public:
  static constexpr std::size_t capacity = Capacity;

  constexpr field_view() = default;
  constexpr explicit field_view(std::string_view text) { assign(text); }

  constexpr void assign(std::string_view text) {
    m_text = {text.data(), std::min(text.size(), Capacity)};
  }
  constexpr std::string_view view() const { return m_text; }

 private:
  std::string_view m_text;
};

// The text of an amount, pointing into the block like the other fields
// until its commas are taken out, which makes it a copy of its own.
class amount_view {
 public:
  void assign(std::string_view text) {
    m_text = {text.data(), std::min<std::size_t>(text.size(), 14)};
  }
  void remove_all(char c) {
    bool found = false;
    for (char each : m_text) {
      found |= each == c;
    }
    if (!found) {
      return;
    }
    std::size_t kept = 0;
    for (char each : m_text) {
      if (each != c) {
        m_own[kept++] = each;
      }
    }
    m_text = {m_own, kept};
  }
  std::string_view view() const { return m_text; }

 private:
  std::string_view m_text;
  char m_own[14];
};

}  // namespace tolb

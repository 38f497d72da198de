// SPDX-License-Identifier: MIT
// A text of bounded length kept inside its owner, as the record fields are:
// copying into it cuts the text to its capacity, so nothing ever overruns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tolb {

template <std::size_t Capacity>
class fixed_text {
 public:
  static constexpr std::size_t capacity = Capacity;

  fixed_text() = default;
  explicit fixed_text(std::string_view text) { assign(text); }

  // Copies at most Capacity characters of text.
  void assign(std::string_view text) {
    m_size = std::min(text.size(), Capacity);
    // The text may be a part of this one (skip_first_word), so the bytes
    // are moved; an empty view may carry no pointer at all.
    if (m_size > 0) {
      std::memmove(m_data, text.data(), m_size);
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
  bool contains(std::string_view needle) const { return view().find(needle) != view().npos; }

 private:
  char m_data[Capacity + 1] = {};
  std::size_t m_size = 0;
};

}  // namespace tolb

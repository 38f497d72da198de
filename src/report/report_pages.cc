// SPDX-License-Identifier: MIT
#include "tolb/report_pages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace tolb {

void report_pages::write(std::string_view text) {
  while (m_taking && !text.empty()) {
    if (m_used >= k_flush_at) {
      make_room();
      continue;
    }
    // Copy up to the room left before the flush point, doubling line feeds.
    std::size_t room = (k_buffer_size - m_used) / 2;
    std::size_t take = std::min(room, text.size());
    const char* from = text.data();
    char* to = m_buffer.get() + m_used;
    std::size_t left = take;
    while (left > 0) {
      const void* lf = std::memchr(from, '\n', left);
      std::size_t run = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : left;
      std::memcpy(to, from, run);
      to += run;
      from += run;
      left -= run;
      if (lf) {
        *to++ = '\r';
        *to++ = '\n';
        ++from;
        --left;
      }
    }
    m_used = static_cast<std::size_t>(to - m_buffer.get());
    text.remove_prefix(take);
  }
}

void report_pages::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    write({small, static_cast<std::size_t>(length)});
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  write(large);
}

}  // namespace tolb

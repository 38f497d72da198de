// SPDX-License-Identifier: MIT
// The report stream and its page state. The report keeps CR LF line ends:
// every line feed written is stored as a carriage return and a line feed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "report/line_text.h"
#include "tolb/buffered_output.h"
#include "tolb/fixed_text.h"
#include "tolb/platform.h"

namespace tolb {

// The report is written through a large buffer, each write checked (see
// buffered_output: attach, close and abandon).
class report_pages : public buffered_output {
 public:
  // Appends text to the report, each line feed as CR LF.
  void write(std::string_view text);
  // Formats like printf and appends the result.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The largest size that reserve() grants.
  static constexpr std::size_t max_reserve = 4096;
  // Room for up to `size` bytes (at most max_reserve) of text in its stored
  // form, line ends already CR LF, written straight into the buffer and
  // handed back with commit(). Null when the report takes no text: none is
  // open, or a write failed (latched for the run, which stops). The hot
  // lines of the report take this way so that no byte is copied or looked
  // at twice.
  char* reserve(std::size_t size) {
    if (!m_taking) {
      return nullptr;
    }
    if (m_used + size > k_buffer_size) {
      make_room();
      if (!m_taking) {
        return nullptr;
      }
    }
    return m_buffer.get() + m_used;
  }
  // What reserve() can grant without writing the report out. A caller that
  // knows its text fits may reserve more than max_reserve.
  std::size_t room_left() const { return k_buffer_size - m_used; }
  // Keeps the text written at the start of reserve()'s room, up to `end`.
  void commit(const char* end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }

  std::int64_t page_number = 0;
  std::int64_t page_lines = 1;
  bool summary_mode = false;
  // The report period that the summary page headers show (the first and
  // the last date text and the day count), set with summary_mode.
  fixed_text<14> period_first;
  fixed_text<14> period_last;
  int summary_days = 0;
  // Where page 1 takes the date of the run from.
  clock_port* clock = nullptr;
  // The date of page 1, as the headers show it, and the date it was made
  // from.
  fixed_text<15> today_text;
  civil_date run_date;

 private:
  // A block leaves room for one whole piece of text with every line feed
  // doubled, so a piece never needs two flushes.
  static constexpr std::size_t k_flush_at = k_buffer_size / 2;
};

}  // namespace tolb

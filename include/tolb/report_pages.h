// SPDX-License-Identifier: MIT
// The report stream and its page state. The report keeps CR LF line ends:
// every line feed written is stored as a carriage return and a line feed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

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

// Helpers that build report text in its stored form, each returning the end
// of what it wrote; they give the bytes that printf gives for the conversion
// named.

// The line feed that begins a piece, stored as CR LF.
inline char* put_line_feed(char* to) {
  to[0] = '\r';
  to[1] = '\n';
  return to + 2;
}
// The text as it stands ("%s"). An empty field may carry no pointer.
inline char* put_text(char* to, std::string_view text) {
  if (!text.empty()) {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

// How an aligned field is written. `exact` writes its bytes and no more.
// `roomy` is for a room that is larger than the line by far (a book's
// detail lines): the blanks go in as one run of 32 and the text (at most 99
// bytes) over them with a few word-sized moves, both reaching past the
// field's end, where a library call for each would cost more than the copy.
enum class field_room { exact, roomy };

namespace field_detail {
inline constexpr char k_blank_run[33] = "                                ";
inline constexpr std::size_t k_widest_roomy = 32;

template <field_room Room>
inline char* put_blanks(char* to, std::size_t count) {
  if constexpr (Room == field_room::roomy) {
    std::memcpy(to, k_blank_run, k_widest_roomy);
  } else {
    std::memset(to, ' ', count);
  }
  return to + count;
}
}  // namespace field_detail

// The text as it stands ("%s"), written as `Room` says.
template <field_room Room = field_room::exact>
inline char* put_field(char* to, std::string_view text) {
  if constexpr (Room == field_room::roomy) {
    fixed_text_detail::copy_short<99>(to, text.data(), text.size());
    return to + text.size();
  } else {
    return put_text(to, text);
  }
}

// Right-aligned in `width` columns (at most 32 when roomy), whole when
// longer ("%8s").
template <field_room Room = field_room::exact>
inline char* put_right(char* to, std::string_view text, std::size_t width) {
  if (text.size() < width) {
    to = field_detail::put_blanks<Room>(to, width - text.size());
  }
  return put_field<Room>(to, text);
}
// Left-aligned in `width` columns (at most 32 when roomy), whole when
// longer ("%-27s").
template <field_room Room = field_room::exact>
inline char* put_left(char* to, std::string_view text, std::size_t width) {
  to = put_field<Room>(to, text);
  if (text.size() < width) {
    to = field_detail::put_blanks<Room>(to, width - text.size());
  }
  return to;
}

// A whole number right-aligned in `width` columns ("%4d"); at most 20
// characters besides the padding.
char* put_int(char* to, std::int64_t value, std::size_t width);
// A value with two decimals right-aligned in `width` columns ("%9.2f"); at
// most 48 characters besides the padding for a value of single precision.
char* put_fixed2(char* to, double value, std::size_t width);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The text of the report's lines in their stored form: the pieces that the
// printers and the page headers put together, each returning the end of
// what it wrote. They call nothing of the report's stream, so that laying
// a line out never touches the pages it will go to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tolb/fixed_text.h"

namespace tolb {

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

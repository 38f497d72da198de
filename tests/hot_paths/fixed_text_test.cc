// SPDX-License-Identifier: MIT
// The bounded texts copy by word-sized moves; every length, cut or not, from
// another buffer or from a later part of the text itself, must give the
// bytes that a plain byte-by-byte copy gives.
#include "tolb/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tolb {
namespace {

std::string numbered(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += static_cast<char>('!' + i % 90);
  }
  return text;
}

template <std::size_t Capacity>
void check_every_length() {
  SCOPED_TRACE(Capacity);
  for (std::size_t size = 0; size <= Capacity + 20; ++size) {
    SCOPED_TRACE(size);
    std::string source = numbered(size);
    std::string want = source.substr(0, Capacity);
    fixed_text<Capacity> text{"previous text, longer than some"};
    text.assign(source);
    EXPECT_EQ(std::string(text.view()), want);
    EXPECT_EQ(std::string(text.c_str()), want);
  }
}

template <std::size_t Capacity>
void check_every_rest_of_itself() {
  SCOPED_TRACE(Capacity);
  const std::string full = numbered(Capacity);
  for (std::size_t start = 0; start <= Capacity; ++start) {
    SCOPED_TRACE(start);
    fixed_text<Capacity> text{full};
    text.assign(text.view().substr(start));
    EXPECT_EQ(std::string(text.view()), full.substr(start));
    EXPECT_EQ(std::string(text.c_str()), full.substr(start));
  }
}

TEST(fixed_text, copies_of_every_length_match_a_plain_copy) {
  // The sizes of the record fields and the edges of each move width.
  check_every_length<4>();
  check_every_length<14>();
  check_every_length<15>();
  check_every_length<25>();
  check_every_length<49>();
  check_every_length<99>();
}

TEST(fixed_text, a_later_part_of_the_text_itself_moves_to_its_start) {
  check_every_rest_of_itself<15>();
  check_every_rest_of_itself<49>();
  check_every_rest_of_itself<99>();
}

TEST(fixed_text, an_empty_view_without_a_pointer_empties_the_text) {
  fixed_text<14> text{"*****"};
  text.assign(std::string_view{});
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string(text.c_str()), "");
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
// The cutter over bytes split into blocks at every place: the pieces must
// be those of the stream's rule whatever the split, a piece begun in one
// block carried into the next, and the text of a piece gathered in its
// block must stay as it was while later pieces are cut from that block.
#include "tolb/line_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolb {
namespace {

// The rule written out plainly, one byte at a time.
std::vector<std::string> cut_by_rule(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    if (c == 0x1a) {
      break;
    }
    if (c == '\r') {
      continue;
    }
    piece += c;
    if (c == '\n' || piece.size() == k_max_piece) {
      pieces.push_back(piece.substr(0, piece.find('\0')));
      piece.clear();
    }
  }
  if (!piece.empty()) {
    pieces.push_back(piece.substr(0, piece.find('\0')));
  }
  return pieces;
}

// A block of the export: its bytes, then the NUL and the room behind.
std::vector<char> block_of(const std::string& bytes) {
  std::vector<char> block(bytes.begin(), bytes.end());
  block.resize(bytes.size() + 16, '\0');
  return block;
}

// The pieces of the bytes split in two blocks, cut by next() or, with
// `each`, by each_piece().
std::vector<std::string> cut_in_two(const std::string& bytes, std::size_t split, bool each) {
  std::vector<char> first = block_of(bytes.substr(0, split));
  std::vector<char> second = block_of(bytes.substr(split));
  std::vector<std::string> pieces;
  line_cutter cutter;
  std::string_view piece;
  bool ended = false;
  for (std::vector<char>* block : {&first, &second}) {
    cutter.enter(block->data(), block->size() - 16);
    std::vector<std::pair<std::string_view, std::string>> in_block;
    auto take = [&](std::string_view cut_piece) {
      pieces.emplace_back(cut_piece);
      if (cut_piece.data() >= block->data() && cut_piece.data() < block->data() + block->size()) {
        in_block.emplace_back(cut_piece, std::string(cut_piece));
      }
      return true;
    };
    line_cutter::cut cut;
    if (each) {
      cut = cutter.each_piece(take);
    } else {
      while ((cut = cutter.next(piece)) == line_cutter::cut::piece) {
        take(piece);
      }
    }
    for (const auto& [view, copy] : in_block) {
      EXPECT_EQ(view, copy);
    }
    if (cut == line_cutter::cut::end) {
      ended = true;
      break;
    }
  }
  if (!ended && cutter.rest(piece)) {
    pieces.emplace_back(piece);
  }
  return pieces;
}

TEST(line_cutter, cuts_as_the_rule_whatever_the_block_edge) {
  const std::string cases[] = {
      "D 1/ 5/93\r\nT-12.50\r\n^\r\n",
      "D 1/ 5/93\nT-12.50\n^\n",
      std::string(96, 'a') + "\r\n" + std::string(97, 'b') + "\r\n" + std::string(98, 'c') + "\n",
      std::string(200, 'q') + "\r\nx\r\n",
      std::string("PAB\0CD\r\nx\rx\r\r\ny\n\0\n\0\0", 20),
      "PA\tB\x1b"
      "C\r\nNC\x1a"
      "D 1/ 5/93\r\n",
      std::string(95, 'c') + "\r\r\r\r\nlast",
      "^\n!Type:Cat\n^\r",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    std::vector<std::string> want = cut_by_rule(bytes);
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      SCOPED_TRACE(split);
      EXPECT_EQ(cut_in_two(bytes, split, false), want);
      EXPECT_EQ(cut_in_two(bytes, split, true), want);
    }
  }
}

TEST(line_cutter, offset_stands_behind_the_last_piece) {
  std::string bytes = "ab\r\ncd\rx\nrest";
  std::vector<char> block = block_of(bytes);
  line_cutter cutter;
  cutter.enter(block.data(), bytes.size());
  std::string_view piece;
  ASSERT_EQ(cutter.next(piece), line_cutter::cut::piece);
  EXPECT_EQ(cutter.offset(), 4u);
  ASSERT_EQ(cutter.next(piece), line_cutter::cut::piece);
  EXPECT_EQ(piece, "cdx\n");
  EXPECT_EQ(cutter.offset(), 9u);
  EXPECT_EQ(cutter.next(piece), line_cutter::cut::more);
  EXPECT_EQ(cutter.offset(), bytes.size());
  ASSERT_TRUE(cutter.rest(piece));
  EXPECT_EQ(piece, "rest");
  EXPECT_FALSE(cutter.rest(piece));
}

}  // namespace
}  // namespace tolb

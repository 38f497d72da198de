// SPDX-License-Identifier: MIT
// The stream's fast path for clean lines must cut exactly the pieces that the
// byte-by-byte rule cuts: carriage returns dropped, Ctrl-Z ends the data,
// pieces of at most 97 bytes up to and including a line feed, the text of a
// piece ending at its first NUL. The rule is written out here once more, as
// plainly as it can be, and both are run over the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "tolb/export_stream.h"

namespace tolb {
namespace {

struct cut {
  std::vector<std::string> texts;
  std::vector<std::uint64_t> positions;
};

cut cut_by_rule(const std::string& bytes) {
  cut result;
  std::string piece;
  std::size_t i = 0;
  auto deliver = [&]() {
    result.texts.push_back(piece.substr(0, piece.find('\0')));
    result.positions.push_back(i);
    piece.clear();
  };
  for (; i < bytes.size();) {
    char c = bytes[i];
    if (c == 0x1a) {
      break;
    }
    ++i;
    if (c == '\r') {
      continue;
    }
    piece += c;
    if (c == '\n' || piece.size() == k_max_piece) {
      deliver();
    }
  }
  if (!piece.empty()) {
    deliver();
  }
  return result;
}

cut cut_by_stream(const std::string& bytes) {
  testing::fake_files files;
  files.files["x"] = bytes;
  auto file = files.open_export("x");
  export_stream stream(*file);
  cut result;
  std::string_view text;
  while (stream.next_piece(text) == piece_status::piece) {
    result.texts.emplace_back(text);
    result.positions.push_back(stream.position());
  }
  return result;
}

struct piece_case {
  const char* name;
  std::string bytes;
};

TEST(fast_pieces, cut_as_the_rule_cuts) {
  const std::string l96(96, 'a');
  const piece_case cases[] = {
      {"lf lines", "D 1/ 5/93\nT-12.50\n^\n"},
      {"crlf lines", "D 1/ 5/93\r\nT-12.50\r\n^\r\n"},
      {"empty lines", "\n\r\n\n"},
      {"96 then lf", l96 + "\n" + "x\n"},
      {"96 then crlf", l96 + "\r\n" + "x\r\n"},
      {"97 then lf", l96 + "b\n" + "x\n"},
      {"97 then crlf", l96 + "b\r\n" + "x\r\n"},
      {"98 then crlf", l96 + "bc\r\n" + "x\r\n"},
      {"300 bytes", std::string(300, 'q') + "\r\nx\r\n"},
      {"lone cr inside", "PAB\rCD\r\nx\n"},
      {"two crs at the end", "PAB\r\r\nx\n"},
      {"cr then cr lf", "PAB\r\r\n"},
      {"cr at the very end", "PAB\r"},
      {"nul inside", "PAB\0CD\r\nx\n"},
      {"nul first", std::string("\0AB\n", 4)},
      {"ctrl-z ends the data",
       "PAB\r\nNC\x1a"
       "D 1/ 5/93\r\n"},
      {"ctrl-z first", "\x1aPAB\n"},
      {"tab and escape",
       "PA\tB\x1b"
       "C\r\n"},
      {"high bytes", "P\xe9\xff\x80\x9f\r\n"},
      {"no final line end", "D 1/ 5/93\r\nPLAST"},
      {"cr lf over 97 with crs", std::string(95, 'c') + "\r\r\r\r\n"},
  };
  for (const piece_case& c : cases) {
    SCOPED_TRACE(c.name);
    cut want = cut_by_rule(c.bytes);
    cut got = cut_by_stream(c.bytes);
    EXPECT_EQ(got.texts, want.texts);
    EXPECT_EQ(got.positions, want.positions);
  }
}

// Lines of every length and every odd byte, around and across the block
// boundaries of the stream.
TEST(fast_pieces, random_exports_cut_as_the_rule_cuts) {
  std::mt19937 random(12345);
  const char odd[] = {'\r', '\0', '\t', '\x1b', '\x7f', '\x80'};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    while (bytes.size() < (1u << 20) + 4096) {
      std::size_t length = random() % (round % 2 == 0 ? 30 : 200);
      for (std::size_t k = 0; k < length; ++k) {
        bytes += static_cast<char>('A' + random() % 26);
        if (random() % 200 == 0) {
          bytes += odd[random() % sizeof odd];
        }
      }
      bytes += random() % 2 == 0 ? "\r\n" : "\n";
    }
    if (round >= 4) {
      bytes.insert(bytes.size() - 100, 1, '\x1a');
    }
    cut want = cut_by_rule(bytes);
    cut got = cut_by_stream(bytes);
    ASSERT_EQ(got.texts.size(), want.texts.size());
    EXPECT_TRUE(got.texts == want.texts);
    EXPECT_TRUE(got.positions == want.positions);
  }
}

// Every offset of a CR LF pair against the end of a block.
TEST(fast_pieces, line_ends_at_every_block_edge) {
  for (std::size_t block : {std::size_t{256} * 1024, std::size_t{1} << 20}) {
    for (std::size_t shift = 0; shift < 12; ++shift) {
      SCOPED_TRACE(block + shift);
      std::string bytes(block - 6 + shift, 'x');
      for (std::size_t i = 50; i < bytes.size(); i += 51) {
        bytes[i] = '\n';
      }
      bytes += "ab\r\ncd\r\n\r\nef";
      cut want = cut_by_rule(bytes);
      cut got = cut_by_stream(bytes);
      EXPECT_TRUE(got.texts == want.texts);
      EXPECT_TRUE(got.positions == want.positions);
    }
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/export_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace tolb {
namespace {

// Reads files held in memory through the export stream and compares the pieces, the positions
// behind them and the status that ended the reading. Most tests go through one helper that reads
// until something other than a piece comes back. They cover the rules for line ends, Ctrl-Z, NUL
// and overlong lines, then the count of file bytes, block edges, a failing read and going back.
struct pieces_read {
  std::vector<std::string> texts;
  std::vector<std::uint64_t> positions;
  piece_status last = piece_status::end;
};

// A fail_read_at of 0 lets every read succeed; 1 fails the first.
pieces_read read_all(const std::string& bytes, std::uint64_t fail_read_at = 0) {
  testing::fake_files files;
  files.files["x"] = bytes;
  files.fail_read_at = fail_read_at;
  auto file = files.open_export("x");
  export_stream stream(*file);
  pieces_read result;
  std::string_view text;
  while ((result.last = stream.next_piece(text)) == piece_status::piece) {
    // Copied at once, since the view is reused for the next piece. The position is taken in the
    // same turn, so both lists keep the same index.
    result.texts.emplace_back(text);
    result.positions.push_back(stream.position());
  }
  return result;
}

struct stream_case {
  const char* name;
  std::string bytes;
  std::vector<std::string> want;
};

// A piece ends at a line feed or at 97 characters, the line feed included: 96 letters and their
// line feed fit in one, while 97 letters push it into a piece of its own. Carriage returns are
// dropped before counting. A piece may be empty when a NUL comes first, and that is not the end of
// the data. The literals are broken after \x1a because a following c or e would be read as part of
// the hex escape.
TEST(export_stream, text_stream_rules) {
  const std::string long_line = std::string(200, 'a') + "\n";
  const stream_case cases[] = {
      {"lf", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"crlf drops carriage returns", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"lone carriage returns vanish", "a\rb\r\r\n", {"ab\n"}},
      {"last line without line feed", "ab\ncd", {"ab\n", "cd"}},
      {"ctrl-z ends the data",
       "ab\ncd\x1a"
       "ef\ngh\n",
       {"ab\n", "cd"}},
      {"ctrl-z at a line start",
       "ab\n\x1a"
       "cd\n",
       {"ab\n"}},
      {"overlong line in pieces of 97",
       long_line,
       {std::string(97, 'a'), std::string(97, 'a'), std::string(6, 'a') + "\n"}},
      {"97 characters then crlf",
       std::string(97, 'b') + "\r\nc\n",
       {std::string(97, 'b'), "\n", "c\n"}},
      {"96 characters and the line feed fit",
       std::string(96, 'b') + "\n",
       {std::string(96, 'b') + "\n"}},
      {"text ends at the first nul", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
      {"nul first gives an empty piece", std::string("\0x\nD\n", 5), {"", "D\n"}},
      {"empty file", "", {}},
  };
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.bytes).texts, c.want);
  }
}

TEST(export_stream, positions_count_file_bytes) {
  // Carriage returns are missing from the text but count in the position: "ab\r\n" ends at 4. The
  // long line is cut after 97 bytes, at 105, and its last three letters with CR LF end at 110.
  pieces_read read = read_all("ab\r\ncd\r\n" + std::string(100, 'x') + "\r\n");
  ASSERT_EQ(read.positions.size(), 4u);
  EXPECT_EQ(read.positions[0], 4u);
  EXPECT_EQ(read.positions[1], 8u);
  EXPECT_EQ(read.positions[2], 8u + 97u);
  EXPECT_EQ(read.positions[3], 8u + 102u);
}

TEST(export_stream, pieces_cross_block_boundaries) {
  // Lines straddle the 1 MiB blocks; nothing is lost or doubled.
  std::string bytes;
  std::vector<std::string> want;
  // The number makes each line unlike the others, so a lost or doubled one shows. The changing
  // length moves the lines against the block edges, and even the longest stays within 97
  // characters, so one line is one piece.
  for (int i = 0; bytes.size() < 3 * (1u << 20); ++i) {
    // Built by appending: GCC 12 at -O3 takes `"P" + std::string` for an
    // overlapping copy (-Werror=restrict).
    std::string line = "P";
    line += std::to_string(i);
    line.append(static_cast<std::size_t>(i % 90), 'z');
    bytes += line + "\r\n";
    want.push_back(line + "\n");
  }
  EXPECT_EQ(read_all(bytes).texts, want);
}

TEST(export_stream, read_error_is_reported) {
  // The status must be the error and not the plain end, or a broken file would look like a short
  // one.
  EXPECT_EQ(read_all("ab\n", 1).last, piece_status::read_error);
}

TEST(export_stream, seek_goes_back) {
  testing::fake_files files;
  files.files["x"] = "one\r\ntwo\r\nthree\r\n";
  auto file = files.open_export("x");
  export_stream stream(*file);
  std::string_view text;
  ASSERT_EQ(stream.next_piece(text), piece_status::piece);
  // This is 5, the file offset behind "one\r\n", not the 4 characters delivered; seek takes the
  // same unit.
  std::uint64_t behind_first = stream.position();
  ASSERT_EQ(stream.next_piece(text), piece_status::piece);
  // The second line has been read already, so getting it again shows that buffered data does not
  // outlast the seek.
  ASSERT_TRUE(stream.seek(behind_first));
  ASSERT_EQ(stream.next_piece(text), piece_status::piece);
  EXPECT_EQ(text, "two\n");
}

}  // namespace
}  // namespace tolb

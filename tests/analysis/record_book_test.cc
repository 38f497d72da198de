// SPDX-License-Identifier: MIT
// A book's rooms: whichever of them runs out first, the book takes every
// record that fits and refuses the first that does not, changing nothing,
// and writes nothing past any room's end.
#include "tolb/record_book.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tolb/csv_printer.h"
#include "tolb/report_printer.h"

namespace tolb {
namespace {

// What a record asks of the rooms.
struct record_kind {
  const char* check_number;
  const char* memo;
  std::uint32_t payments;
  std::uint32_t lines;
  std::uint32_t rows;
};

// The records added in turn, the largest first: a transmitted, a pending
// and a stopped payment at once, then a plain record and the smaller kinds.
const record_kind k_kinds[] = {
    {"E-PMT >>>>>", "(Confirm: 99) STOP", 2, 4, 3},
    {"1001", "RENT", 0, 0, 0},
    {"E-PMT", "", 1, 1, 1},
    {">>>>>", "", 1, 1, 1},
    {"E-PMT", "(Confirm: 7)", 1, 3, 2},
};
constexpr std::size_t k_kind_count = sizeof k_kinds / sizeof k_kinds[0];

record_fields record_of_kind(const record_kind& kind) {
  record_fields record;
  record.date = " 1/ 5/93";
  record.amount_text = "1234.56";
  record.amount = -1234.56f;
  record.check_number = kind.check_number;
  record.payee = "POWER CO";
  record.payee_whole = "POWER CO";
  record.address = "4417-093-1   1/02/93";
  record.memo = kind.memo;
  record.stop_note = "STOP";
  record.cleared = "X";
  return record;
}

// Bytes behind each room, which no record may touch.
constexpr std::size_t k_guard = 64;
constexpr char k_guard_byte = '\x5a';

template <typename T>
bool guard_intact(const std::vector<T>& room, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(room.data() + size);
  for (std::size_t i = 0; i < k_guard * sizeof(T); ++i) {
    if (bytes[i] != static_cast<unsigned char>(k_guard_byte)) {
      return false;
    }
  }
  return true;
}

template <typename T>
std::vector<T> guarded_room(std::size_t size) {
  std::vector<T> room(size + k_guard);
  auto* bytes = reinterpret_cast<unsigned char*>(room.data() + size);
  std::fill(bytes, bytes + k_guard * sizeof(T), static_cast<unsigned char>(k_guard_byte));
  return room;
}

TEST(record_book_writer, takes_the_records_that_fit_in_the_room_that_runs_out_first) {
  constexpr std::size_t k_roomy = 4000;
  struct room_case {
    const char* what;
    std::size_t payments;
    std::size_t line_ends;
    std::size_t text_lines;  // text of this many detail lines
    std::size_t csv_rows;    // 0: no CSV file
    std::size_t kept_rows;   // 0: the page wants no rows
    // Records taken at the least: the room meant runs out, not another; for
    // the kinds in turn, more records than fit at their largest, so that
    // the room is reckoned again on the way to its end.
    std::size_t least_taken;
    // Every record at its largest, or the kinds in turn.
    bool largest_only = false;
  };
  const room_case cases[] = {
      {"payments", 37, k_roomy, k_roomy, 0, 0, 19},
      {"payments, to the last one", 36, k_roomy, k_roomy, 0, 0, 19},
      {"detail lines", k_roomy, 61, k_roomy, 0, 0, 16},
      {"text", k_roomy, k_roomy, 58, 0, 0, 15},
      {"CSV rows", k_roomy, k_roomy, k_roomy, 45, 0, 16},
      {"kept rows", k_roomy, k_roomy, k_roomy, 0, 44, 15},
      {"kept rows beside a CSV file", k_roomy, k_roomy, k_roomy, k_roomy, 46, 16},
      {"payments, the largest records", 37, k_roomy, k_roomy, 0, 0, 18, true},
      {"detail lines, the largest records", k_roomy, 61, k_roomy, 0, 0, 15, true},
      {"text, the largest records", k_roomy, k_roomy, 58, 0, 0, 14, true},
      {"CSV rows, the largest records", k_roomy, k_roomy, k_roomy, 45, 0, 15, true},
      {"kept rows, the largest records", k_roomy, k_roomy, k_roomy, 0, 44, 14, true},
      {"a room for one record at its largest", 2, 4, 4, 3, 3, 1},
      {"a room for no record at its largest", 1, k_roomy, k_roomy, 0, 0, 0},
  };
  for (const room_case& each : cases) {
    SCOPED_TRACE(each.what);
    std::size_t text_size = each.text_lines * k_detail_text_room;
    auto positions = guarded_room<book_position>(k_roomy);
    auto payments = guarded_room<payment_item>(each.payments);
    auto line_ends = guarded_room<std::uint32_t>(each.line_ends);
    // The copies of the texts may read 16 bytes past the text's room.
    auto text = guarded_room<char>(text_size + 16);
    auto months = guarded_room<month_run>(1);
    auto month_text = guarded_room<char>(k_month_block_room);
    auto csv = guarded_room<char>(each.csv_rows * k_csv_row_room);
    auto rows = guarded_room<kept_row>(each.kept_rows);
    record_book_room room{
        positions.data(), k_roomy,     payments.data(), each.payments, line_ends.data(),
        each.line_ends,   text.data(), text_size,       months.data(), 1};
    room.month_text = month_text.data();
    room.month_text_size = k_month_block_room;
    if (each.csv_rows > 0) {
      room.csv_text = csv.data();
      room.csv_text_size = each.csv_rows * k_csv_row_room;
    }
    if (each.kept_rows > 0) {
      room.rows = rows.data();
      room.rows_size = each.kept_rows;
    }
    record_book_writer writer(room);
    auto kind_at = [&](std::size_t record) -> const record_kind& {
      return each.largest_only ? k_kinds[0] : k_kinds[record % k_kind_count];
    };

    // Each record is taken when what it asks fits in every room, each of
    // its detail lines and rows given their whole room ahead.
    std::size_t added = 0;
    for (;; ++added) {
      ASSERT_LT(added, k_roomy);
      const record_kind& kind = kind_at(added);
      record_book book = writer.book();
      book_position last = added == 0 ? book_position{} : book.positions[added - 1];
      std::size_t text_used =
          last.detail_lines_end == 0 ? 0 : book.line_ends[last.detail_lines_end - 1];
      std::size_t rows_after = last.payments_end + last.stopped_end + kind.rows;
      bool fits = last.payments_end + kind.payments <= each.payments &&
                  last.detail_lines_end + kind.lines <= each.line_ends &&
                  text_used + kind.lines * k_detail_text_room <= text_size &&
                  (each.csv_rows == 0 ||
                   last.csv_end + kind.rows * k_csv_row_room <= each.csv_rows * k_csv_row_room) &&
                  (each.kept_rows == 0 || rows_after <= each.kept_rows);
      ASSERT_EQ(writer.add(record_of_kind(kind), 1, 10), fits) << "record " << added;
      if (!fits) {
        break;
      }
    }
    // The record refused is refused again, and the book is as it was.
    book_position before = added == 0 ? book_position{} : writer.book().positions[added - 1];
    EXPECT_FALSE(writer.add(record_of_kind(kind_at(added)), 1, 10));
    record_book book = writer.book();
    ASSERT_EQ(book.records, added);
    // The room that runs out is the one that was meant to.
    EXPECT_GE(added, each.least_taken);
    if (added > 0) {
      const book_position& last = book.positions[added - 1];
      EXPECT_EQ(last.payments_end, before.payments_end);
      EXPECT_EQ(last.detail_lines_end, before.detail_lines_end);
      EXPECT_EQ(last.csv_end, before.csv_end);
      EXPECT_EQ(last.lines_end, added);
    }
    // A plain record takes a position alone, whatever room the others left.
    EXPECT_TRUE(writer.add(record_of_kind(k_kinds[1]), 1, 10));
    EXPECT_TRUE(guard_intact(positions, k_roomy));
    EXPECT_TRUE(guard_intact(payments, each.payments));
    EXPECT_TRUE(guard_intact(line_ends, each.line_ends));
    EXPECT_TRUE(guard_intact(text, text_size + 16));
    EXPECT_TRUE(guard_intact(csv, each.csv_rows * k_csv_row_room));
    EXPECT_TRUE(guard_intact(rows, each.kept_rows));
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
// A block taken apart ahead of the run: where a room of the block's book or
// of its amounts runs out, in the middle of a record or at its end, the
// region ends behind the last record its book holds, with the amounts and
// dates of those records only, and leaves the rest of the block to the run.
#include "run/region_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolb {
namespace {

const std::string k_head = "EFORE\n^\n";
const std::string k_record = "D 1/ 5/99\nT-1.00\nT-2.00\n^\n";

struct rooms {
  std::vector<book_position> positions;
  std::vector<payment_item> payments{8};
  std::vector<std::uint32_t> line_ends = std::vector<std::uint32_t>(8);
  std::vector<char> text = std::vector<char>(8 * k_detail_text_room + 16);
  std::vector<month_run> months{4};
  std::vector<char> month_text = std::vector<char>(4 * 512);
  std::vector<region_amount> amounts;
  region_buffers buffers;

  rooms(std::size_t records, std::size_t amount_room) : positions(records), amounts(amount_room) {
    buffers.book.positions = positions.data();
    buffers.book.positions_size = positions.size();
    buffers.book.payments = payments.data();
    buffers.book.payments_size = payments.size();
    buffers.book.line_ends = line_ends.data();
    buffers.book.line_ends_size = line_ends.size();
    buffers.book.text = text.data();
    buffers.book.text_size = text.size() - 16;
    buffers.book.months = months.data();
    buffers.book.months_size = months.size();
    buffers.book.month_text = month_text.data();
    buffers.book.month_text_size = month_text.size();
    buffers.amounts = amounts.data();
    buffers.amounts_size = amounts.size();
  }
};

TEST(scan_region, ends_behind_the_last_record_its_rooms_hold) {
  struct case_ {
    const char* what;
    std::string tail;  // behind the head and three records
    std::size_t book_records;
    std::size_t amount_room;
    bool complete;
    std::size_t records;  // in the book, each with two amounts
  };
  const case_ cases[] = {
      {"rooms enough", "D 1/ 6/99\nT-3", 8, 8, true, 3},
      {"amounts run out in a record's second line", "", 8, 3, false, 1},
      {"amounts run out in a record's first line", "", 8, 4, false, 2},
      {"the book runs out", "", 2, 8, false, 2},
      {"amounts run out in the record at the block's end", "D 1/ 6/99\nT-3.00\n", 8, 6, false, 3},
      {"amounts run out before the data ends", "D 1/ 6/99\nT-3.00\n!Type:Cat\n", 8, 6, false, 3},
  };
  for (const case_& each : cases) {
    SCOPED_TRACE(each.what);
    std::string bytes = k_head + k_record + k_record + k_record + each.tail;
    std::vector<char> block(bytes.begin(), bytes.end());
    block.resize(bytes.size() + 16, '\0');
    rooms room(each.book_records, each.amount_room);
    export_region region;
    record_carry tail;
    ASSERT_TRUE(scan_region(block.data(), bytes.size(), room.buffers, region, tail));
    EXPECT_EQ(region.start, k_head.size());
    EXPECT_EQ(region.complete, each.complete);
    EXPECT_EQ(region.book.records, each.records);
    EXPECT_EQ(region.end, k_head.size() + each.records * k_record.size());
    if (each.complete) {
      // The record unfinished at the block's end is carried over, its
      // lines counted with the region.
      EXPECT_EQ(region.last_date, std::string_view(" 1/ 6/99"));
      EXPECT_EQ(tail.counts.lines, 1u);
      EXPECT_EQ(tail.record.date.view(), std::string_view(" 1/ 6/99"));
    } else {
      EXPECT_EQ(region.last_date, std::string_view(" 1/ 5/99"));
    }
    EXPECT_EQ(region.amount_count, 2 * each.records);
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
// A block of the export taken apart ahead of the run, from the first record
// start it can be sure of (behind the first "^" line after its first line
// feed) on. What the run takes from its records comes as a record book
// (record_book.h), the amounts of its "T" lines and its first and last
// date; the record left unfinished at the block's end comes as a record
// carried over, which the run continues through the next block's head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolb/record_lines.h"
#include "tolb/line_cutter.h"
#include "tolb/record_fields.h"
#include "tolb/record_book.h"
#include "tolb/tally.h"

namespace tolb {

// A record begun and not finished where a stretch of the export ends: its
// fields copied out of the block, its pieces counted, and the piece begun
// in the cutter.
struct record_carry {
  qif_record record;
  record_counts counts;
  line_cutter cutter;
};

struct export_region {
  // Offsets in the block: where the region begins, and behind the last
  // record in its book.
  std::size_t start = 0;
  std::size_t end = 0;
  // The region went on to the block's end or to the end of the data, and
  // `tail` holds the record unfinished there, its amounts and dates counted
  // with the region's; otherwise the bytes from `end` on are left to the
  // run (the room for the book ran out).
  bool complete = false;
  // A "!" piece or a Ctrl-Z ended the data inside the region.
  bool data_ended = false;
  const record_carry* tail = nullptr;  // when complete
  record_book book;
  const region_amount* amounts = nullptr;
  std::size_t amount_count = 0;
  // The texts of the first and the last "D" line, when there is one; they
  // point into the block.
  bool has_date = false;
  std::string_view first_date;
  std::string_view last_date;
};

// Room that a region may fill.
struct region_buffers {
  record_book_room book;
  region_amount* amounts = nullptr;
  std::size_t amounts_size = 0;
};

// Takes the block (`data`, `size` bytes followed by 16 readable bytes, the
// first a NUL) apart into `room` and `tail`, from its first sure record
// start; false, with nothing taken, when it has none.
bool scan_region(char* data, std::size_t size, const region_buffers& room, export_region& region,
                 record_carry& tail);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// A stretch of whole records inside one block of the export, taken apart
// ahead of the run: it begins right after a record's "^" line and ends right
// after another's, so that the record being read is a fresh one at both
// ends, and every line in it is a plain one (see region_scan.cc). What the
// run takes from its lines comes as a record book (record_book.h), the
// amounts of its "T" lines and its first and last date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolb/record_book.h"

namespace tolb {

// The amount that one "T" line adds to the credit or the debit total.
struct region_amount {
  float amount = 0.0f;
  std::uint32_t debit = 0;
};

struct export_region {
  std::size_t start = 0;  // offsets in the block
  std::size_t end = 0;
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

// Finds the region of the block (`data`, `size` bytes followed by NULs) and
// takes its records apart into `room`. The region is empty (start equal to
// end) when the block holds none.
export_region scan_region(const char* data, std::size_t size, const region_buffers& room);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// A block of the export taken apart ahead of the run, from the first record
// start it can be sure of (behind the first "^" line after its first line
// feed) on. What the run takes from its records comes as a record book
// (record_book.h), the amounts of its "T" lines and its first and last
// date; the record left unfinished at the block's end comes as a record
// carried over, which the run continues through the next block's head.
// A slot of the pipeline holds one block and the rooms of its book, in one
// mapping had before the scan begins, and takes its block apart there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run/pipeline.h"
#include "tolb/large_block.h"
#include "tolb/line_cutter.h"
#include "tolb/record_book.h"
#include "tolb/record_fields.h"
#include "tolb/record_lines.h"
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

// No block: what a slot holds before its first block is taken apart, and
// the answer when there is no block to read.
inline constexpr std::uint64_t k_no_block = ~std::uint64_t{0};

// Who takes a block apart: a worker, or the run, which applied the book
// that the slot held before and so has its rooms at hand.
enum class book_maker { worker, run };

// Pages that a book never reaches are never touched, so the rooms can be
// ample for the densest block while the memory used stays that of the
// blocks as they come; all of it goes straight back when the slot is let
// go. Every room is written before it is read.
struct pipeline_slot {
  // The bytes of one slot's mapping.
  static const std::size_t bytes;

  large_block memory;
  std::size_t size = 0;
  bool failed = false;
  std::uint64_t offset = 0;  // in the file
  export_region region;
  bool has_region = false;
  // The record unfinished at the block's end, when the region reached it.
  record_carry tail;
  // The number of the block it holds once that was taken apart (under the
  // ring's mutex).
  std::uint64_t ready = k_no_block;

  // Takes the slot's mapping from the system; false when memory ran out.
  bool make();
  // Where the block is read to: `export_stream::block_size` bytes, and the
  // block's tail behind them.
  char* data() const;
  // Takes the `size` bytes read into the slot apart into its book, made as
  // `book` says.
  void take_apart(const book_settings& book, book_maker maker);
};

}  // namespace tolb

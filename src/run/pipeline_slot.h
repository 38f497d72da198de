// SPDX-License-Identifier: MIT
// A slot of the pipeline: one block of the export and the record book it is
// taken apart into, in one mapping had before the scan begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/pipeline.h"
#include "run/region_scan.h"
#include "tolb/large_block.h"

namespace tolb {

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

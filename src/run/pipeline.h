// SPDX-License-Identifier: MIT
// The export taken apart block by block: each block read (in the file's
// order, in the sizes the stream reads) has the region of whole records in
// it taken apart into a record book (region_scan.h), by worker threads
// ahead of the run or by the run itself, and the run applies the books in
// order. Memory stays a fixed number of blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tolb/export_stream.h"
#include "tolb/payee_ledger.h"
#include "tolb/payment_marks.h"
#include "tolb/platform.h"

namespace tolb {

// What the books are made with: the run's fee plan (for the subtotal
// blocks made ahead), the key of its ledger's hash (for the payees'
// hashes), whether the run writes a CSV file (for its rows), its own marks
// of a transmitted payment, and the flag that tells whether the web page
// still wants the rows.
struct book_settings {
  bool extra_rate = false;
  hash_key payee_key{};
  bool csv = false;
  payment_marks marks;
  const std::atomic<bool>* page_rows = nullptr;
};

// What the run's helpers hold that the run alone would not: asked for when
// memory runs out, so that a run with helpers stops for want of memory
// exactly where one without them would.
class memory_holder {
 public:
  virtual ~memory_holder() = default;
  // Gives back all that the run alone would not hold; false when there was
  // nothing to give.
  virtual bool give_back() = 0;
};

// The blocks taken apart, and what the helpers hold.
class block_pipeline : public block_source, public memory_holder {};

// A source of the blocks from the file's present position (`offset`), with
// `workers` threads from `threads` taking them apart ahead (fewer when fewer
// threads, or fewer slots from `memory`, can be had; with none, each block
// is taken apart as the run asks for it). Null when not even one slot's
// memory could be had. The threads end with the source.
std::unique_ptr<block_pipeline> start_pipeline(input_file& file, std::uint64_t offset,
                                               memory_port& memory, thread_port* threads,
                                               unsigned workers, const book_settings& book);

}  // namespace tolb

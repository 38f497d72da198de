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

#include "run/run_state.h"
#include "tolb/export_stream.h"
#include "tolb/payee_ledger.h"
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

// The blocks taken apart, and what the helpers hold (see memory_holder).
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

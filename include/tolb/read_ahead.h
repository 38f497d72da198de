// SPDX-License-Identifier: MIT
// Reading the export ahead of the run: one thread reads the blocks the
// stream would read, in the same order and sizes, and worker threads take
// the regions of whole records in them apart (export_region.h), while the
// run applies them in order. Memory stays a fixed number of blocks.
#pragma once

#include <memory>

#include "tolb/export_stream.h"
#include "tolb/platform.h"

namespace tolb {

// A source of blocks read ahead from the file's present position, with
// `workers` threads taking them apart; null when threads are not to be had
// here or could not be started (the stream then reads on its own). The
// source's threads end with it. `extra_rate` is the run's fee plan, for the
// subtotal blocks made ahead.
std::unique_ptr<block_source> start_read_ahead(input_file& file, unsigned workers,
                                               void (*on_thread_start)(), bool extra_rate);

}  // namespace tolb

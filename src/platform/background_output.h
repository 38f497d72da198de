// SPDX-License-Identifier: MIT
// Outputs whose writes are made by a helper thread while the run goes on:
// each block handed over is kept (or copied), and the run waits only when
// the block before is still being written. One thread writes every output,
// in the order the blocks are handed over. A failed write is told at the
// next write, at written_out or at the close, and nothing is written
// behind it, to that file or any other.
#pragma once

#include <memory>

#include "tolb/platform.h"

namespace tolb {

class background_writer;

// The writer's thread, started; null when no thread or memory can be had.
std::shared_ptr<background_writer> start_background_writer(thread_port& threads);

// `file` written through `writer`; `file` itself when `writer` is null or no
// memory can be had.
std::unique_ptr<output_file> written_in_background(std::unique_ptr<output_file> file,
                                                   std::shared_ptr<background_writer> writer);

}  // namespace tolb

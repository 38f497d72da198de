// SPDX-License-Identifier: MIT
// An output file whose writes are made by a helper thread while the run goes
// on: each block handed over is kept (or copied), and the run waits only
// when the block before is still being written. A failed write is told at
// the next write or at the close, and nothing is written behind it.
#pragma once

#include <memory>

#include "tolb/platform.h"

namespace tolb {

// `file` written through a thread of `threads`; `file` itself when no thread
// or memory can be had.
std::unique_ptr<output_file> written_in_background(std::unique_ptr<output_file> file,
                                                   thread_port& threads);

}  // namespace tolb

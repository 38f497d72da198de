// SPDX-License-Identifier: MIT
// The scan of the export: the records behind its header, block by block
// through the pipeline, up to the end of the data and the run's totals.
#pragma once

#include "tolb/run_state.h"

namespace tolb {

// Writes the first page header and begins the progress line, applies the
// books of the blocks taken apart (by the workers or the run) and ends the
// records the run reads itself with end_of_record, then hands the end of
// the data to finish_totals. Stops the run on ESC, a stop signal, a read
// error or a want of memory.
void scan_export(run_state& run);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The scan of the export: the records behind its header, block by block
// through the pipeline, up to the end of the data and the run's totals.
#pragma once

#include "run/run_state.h"

namespace tolb {

// Reads the records after the header, applies each finished one and at the
// end of the data finishes the totals. Stops the run on ESC, a stop
// signal, a read error, a failed write or want of memory.
void scan_export(run_state& run);
// The end of the data: closes the last month, marks the console line done,
// turns to summary pages, forms the summary figures and writes the listing
// and the usage notes.
void finish_totals(analysis_state& analysis, run_console& console);

}  // namespace tolb

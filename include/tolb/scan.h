// SPDX-License-Identifier: MIT
// The scan of the export's records.
#pragma once

#include "tolb/run_state.h"

namespace tolb {

// Reads the records after the header, hands each finished one to
// end_of_record and the end of the data to finish_totals. Stops the run on
// ESC, a stop signal or a read error.
void scan_export(run_state& run);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// Export input: the check that the file is a bank-account export holding
// electronic payments, and the record scanner.
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/fixed_text.h"
#include "tolb/run_state.h"

namespace tolb {

// Finds the "!Type:Bank" header and at least one electronic-payment marker
// after it; leaves the export behind the header line and chars_read at the
// length of the text up to it. Stops the run when the export fails.
void check_export_file(run_state& run);

// Reads the records after the header, hands each finished one to
// end_of_record and the end of the data to finish_totals. Stops the run on
// ESC, a stop signal or a read error.
void scan_export(run_state& run);

// Removes every "," in place.
template <std::size_t Capacity>
void strip_commas(fixed_text<Capacity>& text) {
  text.remove_all(',');
}

// The key tests of `lines` export lines in a row, made as the scan makes
// them line by line: one key at most per line, ESC stops the run. `quiet`
// counts down the lines the keyboard said need no test.
void pass_lines(run_state& run, std::uint32_t& quiet, std::uint32_t lines);

// Rewrites the progress figure on the console.
void show_progress(run_state& run);

// Delivers the next piece of the export; stops the run on a read error.
// False at the end of the data.
bool read_export_piece(run_state& run, std::string_view& piece);

}  // namespace tolb

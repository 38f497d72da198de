// SPDX-License-Identifier: MIT
// Export input: the check that the file is a bank-account export holding
// electronic payments, and the pieces of its text.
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

// Removes every "," in place.
template <class Text>
void strip_commas(Text& text) {
  text.remove_all(',');
}

// Stops the run for a failed read of the export.
[[noreturn]] void stop_on_export_read_error(run_state& run);

// Delivers the next piece of the export; stops the run on a read error.
// False at the end of the data.
bool read_export_piece(run_state& run, std::string_view& piece);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The start of a run: the command line and its options read, the export
// opened and checked, and every output opened (the report, and the CSV file
// and the web page when they are asked for); with the export's length and
// the names as the console shows them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace tolb {

// Reads the command line, opens and checks the export, settles the report
// name and the fee plan, asks before overwriting and opens every output,
// the CSV file's header and the page's head written. Returns only with the
// export and every output open.
void open_report_files(run_state& run, std::span<const std::string_view> arguments);

// The size in bytes of the open export.
std::int64_t export_file_length(input_file& file);

// The name as the console shows it: the letters a to z in upper case.
std::string upper_cased(std::string_view name);

}  // namespace tolb

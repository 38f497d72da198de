// SPDX-License-Identifier: MIT
// The command line and the opening of the files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tolb/run_state.h"

namespace tolb {

// Reads the command line, opens and checks the export, settles the report
// name and the fee plan, asks before overwriting and opens the report.
// Returns only with both files open.
void open_report_files(run_state& run, std::span<const std::string_view> arguments);

// The size in bytes of the open export.
std::int64_t export_file_length(run_state& run);

// The name as the console shows it: the letters a to z in upper case.
std::string upper_cased(std::string_view name);

}  // namespace tolb

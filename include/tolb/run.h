// SPDX-License-Identifier: MIT
// Run control: the entry, the command line, the banner and the files.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tolb/platform.h"
#include "tolb/run_state.h"

namespace tolb {

// One whole run over the arguments (the program name first); returns the exit
// status. Every stop from inside ends up here.
int main(platform& services, std::span<const std::string_view> arguments);

// Reads the command line, opens and checks the export, settles the report
// name and the fee plan, asks before overwriting and opens the report.
// Returns only with both files open.
void open_report_files(run_state& run, std::span<const std::string_view> arguments);

void show_banner(run_state& run);
// The banner's two lines without the blank line before them (--version).
void show_version(run_state& run);
void show_usage(run_state& run);

// Reads the records after the header, hands each finished one to
// end_of_record and the end of the data to finish_totals. Stops the run on
// ESC, a stop signal or a read error.
void scan_export(run_state& run);

// The key tests of `lines` export lines in a row, made as the scan makes
// them line by line: one key at most per line, ESC stops the run. `quiet`
// counts down the lines the keyboard said need no test.
void pass_lines(run_state& run, std::uint32_t& quiet, std::uint32_t lines);

// Rewrites the progress figure on the console.
void show_progress(run_state& run);

// The size in bytes of the open export.
std::int64_t export_file_length(run_state& run);

// The name as the console shows it: the letters a to z in upper case.
std::string upper_cased(std::string_view name);

}  // namespace tolb

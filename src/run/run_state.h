// SPDX-License-Identifier: MIT
// The state of one run, owned by one object that the entry creates: the
// analysis's part (the counts and sums, the record being read, the report's
// pages and the payee ledger), and the run's own: the names, the export and
// the outputs, and the console with the progress figure and the helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_console.h"
#include "tolb/analysis.h"
#include "tolb/buffered_output.h"
#include "tolb/export_stream.h"
#include "tolb/fixed_text.h"
#include "tolb/html_page.h"
#include "tolb/platform.h"

namespace tolb {

struct run_state : analysis_state {
  explicit run_state(platform& services);

  run_names names;

  std::unique_ptr<input_file> export_file;
  std::optional<export_stream> export_reader;

  html_page html;
  // The outputs opened, in the order of opening, and their latched failure.
  output_set outputs;

  // The console, with the parts above that its lines and stops use.
  run_console console;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The state of one run, owned by one object that the entry creates: the
// analysis's part (the counts and sums, the record being read, the report's
// pages and the payee ledger), and the run's own: the names, the export and
// the outputs, the progress figure and the helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolb/analysis.h"
#include "tolb/buffered_output.h"
#include "tolb/export_stream.h"
#include "tolb/fixed_text.h"
#include "tolb/html_page.h"
#include "tolb/output_set.h"
#include "tolb/platform.h"

namespace tolb {

// What the run's helpers hold that the run alone would not: asked for when
// memory runs out, so that a run with helpers stops for want of memory
// exactly where one without them would.
class memory_holder {
 public:
  virtual ~memory_holder() = default;
  // Gives back all that the run alone would not hold; false when there was
  // nothing to give.
  virtual bool give_back() = 0;
};

struct run_state : analysis_state {
  explicit run_state(platform& services);

  // The paths as typed (opened as such) and as the console shows them.
  std::string export_path;
  std::string export_name;
  std::string report_path;
  std::string report_name;
  // The CSV file of the payments, when one was asked for.
  bool csv_asked = false;
  std::string csv_path;
  std::string csv_name;
  // The web page of the report, when one was asked for.
  std::string html_path;
  std::string html_name;
  bool html_asked = false;

  std::unique_ptr<input_file> export_file;
  std::optional<export_stream> export_reader;

  html_page html;
  // The outputs opened, in the order of opening, and their latched failure.
  output_set outputs;

  // The progress figure last handed to the console.
  fixed_text<15> progress_figure;

  // The helpers of the scan, while there are some.
  memory_holder* helpers = nullptr;

  // Set once a stop is under way, so that later failures stay silent.
  bool stopping = false;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The run's console as its messages, stops and key tests use it: its lines
// shown once the outputs are settled, the names those lines give, the
// keyboard, the helpers asked for memory, and whether a stop is under way.
#pragma once

#include <string>

#include "tolb/buffered_output.h"
#include "tolb/fixed_text.h"
#include "tolb/html_page.h"
#include "tolb/platform.h"

namespace tolb {

// What the run's helpers hold (pipeline.h).
class memory_holder;

// The paths as typed (opened as such) and as the console shows them.
struct run_names {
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
};

struct run_console {
  run_console(platform& sys, output_set& opened, html_page& page, const buffered_output& csv_file,
              const run_names& given)
      : screen(sys.console),
        keyboard(sys.keyboard),
        outputs(opened),
        html(page),
        csv(csv_file),
        names(given) {}
  run_console(const run_console&) = delete;
  run_console& operator=(const run_console&) = delete;

  console_port& screen;
  keyboard_port& keyboard;
  // The outputs opened, settled before each line; the page let go with its
  // notice at a failed write, and the CSV file told from the others by it.
  output_set& outputs;
  html_page& html;
  const buffered_output& csv;
  const run_names& names;

  // The helpers of the scan, while there are some.
  memory_holder* helpers = nullptr;
  // The progress figure last handed to the console.
  fixed_text<15> progress_figure;
  // Set once a stop is under way, so that later failures stay silent.
  bool stopping = false;
};

}  // namespace tolb

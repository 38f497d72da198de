// SPDX-License-Identifier: MIT
// The progress figure of the scan on the console.
#include "run/progress.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "run/messages.h"
#include "tolb/report_pages.h"

namespace tolb {

void show_progress(run_console& console, const run_totals& totals) {
  float percent = static_cast<float>(static_cast<double>(totals.chars_read) /
                                     static_cast<double>(totals.input_length) * 100.0);
  // "(%2.0f%%)": to_chars rounds as printf does, and this runs on every 50th
  // record, terminal or not.
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(percent),
                                    std::chars_format::fixed, 0);
  if (error != std::errc{}) {
    int size = std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(percent));
    end = digits + (size > 0 ? size : 0);
  }
  char figure[80];
  char* to = figure;
  *to++ = '(';
  to = put_right(to, {digits, static_cast<std::size_t>(end - digits)}, 2);
  *to++ = '%';
  *to++ = ')';
  std::string_view shown{figure, static_cast<std::size_t>(to - figure)};
  // A new figure may reach the screen: what the outputs wrote before it
  // must have reached their files.
  if (shown != console.progress_figure.view()) {
    settle_outputs(console);
    console.progress_figure.assign(shown);
  }
  console.screen.show_progress_figure(shown);
}

}  // namespace tolb

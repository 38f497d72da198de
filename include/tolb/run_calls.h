// SPDX-License-Identifier: MIT
// What the analysis asks of the run that drives it, while it applies the
// records and writes the summary: the key test of the lines read, the
// progress figure, a mark on the console, and memory. The run answers;
// the analysis knows nothing of the console, the keyboard or the helpers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolb {

class run_calls {
 public:
  // The key tests of `lines` export lines in a row, as the scan would make
  // them line by line; `quiet` counts down the lines that need no look, so
  // that most records cost no call to the run. May stop the run (ESC, a
  // stop signal).
  void pass_lines(std::uint32_t& quiet, std::uint32_t lines) {
    if (quiet >= lines) {
      quiet -= lines;
      return;
    }
    test_keys(quiet, lines);
  }
  // pass_lines for lines of which some need a look at the keyboard.
  virtual void test_keys(std::uint32_t& quiet, std::uint32_t lines) = 0;
  // Rewrites the progress figure from the counts of the records applied.
  virtual void show_progress() = 0;
  // Ends the progress line with `mark`, once what the outputs wrote has
  // reached their files (a failed write stops the run first).
  virtual void show_end_mark(std::string_view mark) = 0;
  // Gives back what the run's helpers hold beyond what the run alone would,
  // so that a failed allocation can be tried once more; false when there
  // was nothing to give.
  virtual bool give_back_helpers() = 0;
  // The memory stop: its lines, then the end of the run.
  [[noreturn]] virtual void stop_no_memory() = 0;

 protected:
  ~run_calls() = default;
};

}  // namespace tolb

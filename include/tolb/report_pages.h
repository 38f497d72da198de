// SPDX-License-Identifier: MIT
// The report stream and its page state. The report keeps CR LF line ends:
// every line feed written is stored as a carriage return and a line feed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "tolb/platform.h"

namespace tolb {

class report_pages {
 public:
  report_pages();
  ~report_pages();
  report_pages(const report_pages&) = delete;
  report_pages& operator=(const report_pages&) = delete;

  // Takes the opened report; on_failure runs when buffered text cannot be
  // written out (it is expected to stop the run).
  void attach(std::unique_ptr<output_file> file, std::function<void()> on_failure);
  bool is_open() const { return m_file != nullptr; }

  // Appends text to the report, each line feed as CR LF.
  void write(std::string_view text);
  // Formats like printf and appends the result.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes out the buffer and closes the report; false when either failed.
  bool close();
  // Closes without a word about failures, for a run that is already stopping.
  void abandon();

  std::int64_t page_number = 0;
  std::int64_t page_lines = 1;
  bool summary_mode = false;

 private:
  bool write_out();

  std::unique_ptr<output_file> m_file;
  std::function<void()> m_on_failure;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  bool m_failed = false;
};

}  // namespace tolb

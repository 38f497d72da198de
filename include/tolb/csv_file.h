// SPDX-License-Identifier: MIT
// The CSV file of the payments: rows in their stored form (RFC 4180, CR LF
// line ends), gathered in a large buffer and written out in blocks, every
// write checked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "tolb/platform.h"

namespace tolb {

// The columns of the CSV file, in order.
inline constexpr std::string_view k_csv_header =
    "class,date,amount,cleared,payee,confirmation,transmitted_on,lead_days,stop_note\r\n";

class csv_file {
 public:
  csv_file() = default;
  ~csv_file() { abandon(); }
  csv_file(const csv_file&) = delete;
  csv_file& operator=(const csv_file&) = delete;

  // Takes the opened file; on_failure runs when buffered rows cannot be
  // written out (it is expected to stop the run).
  void attach(std::unique_ptr<output_file> file, std::function<void()> on_failure);
  bool is_open() const { return m_file != nullptr; }
  // Appends whole rows as they stand.
  void write(std::string_view rows);
  // Writes out the buffer and closes the file; false when either failed.
  bool close();
  // Closes without a word about failures, for a run that is already stopping.
  void abandon();

 private:
  static constexpr std::size_t k_buffer_size = 256 << 10;

  bool write_out();

  std::unique_ptr<output_file> m_file;
  std::function<void()> m_on_failure;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  bool m_failed = false;
};

}  // namespace tolb

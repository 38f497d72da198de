// SPDX-License-Identifier: MIT
// The CSV file of the payments: rows in their stored form (RFC 4180, CR LF
// line ends), gathered in a large buffer and written out in blocks, every
// write checked.
#pragma once

#include <string_view>

#include "tolb/buffered_output.h"

namespace tolb {

class csv_file : public buffered_output {
 public:
  // Appends whole rows as they stand; the file is written out only where a
  // row ends.
  void write(std::string_view rows);
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/csv_file.h"

namespace tolb {

void csv_file::write(std::string_view rows) {
  write_text(rows);
}

}  // namespace tolb

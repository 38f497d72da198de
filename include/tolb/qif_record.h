// SPDX-License-Identifier: MIT
// The record being read by the run itself, its fields copied out of the
// export.
#pragma once

#include <cstdint>

#include "tolb/fixed_text.h"
#include "tolb/record_fields.h"

namespace tolb {

// The captured fields of the transaction being read, each a copy cut to
// its size.
struct qif_record : record_of<fixed_text> {
  std::int64_t address_lines = 0;

  qif_record() { start_fields(*this); }
  // Back to the values every record starts from, the amount included.
  void reset();
  record_fields fields() const { return fields_of(*this); }
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/tally.h"

namespace tolb {

void set_input_length(tally& counts, std::int64_t length) {
  counts.totals.input_length = length;
}

}  // namespace tolb

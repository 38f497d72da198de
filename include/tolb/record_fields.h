// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace tolb {

// What the detail lines take from a finished record: its fields as the
// record holds them, cut to their sizes.
struct record_fields {
  std::string_view date;
  std::string_view amount_text;
  std::string_view check_number;
  std::string_view payee;
  // The payee line's whole text, for the CSV file.
  std::string_view payee_whole;
  std::string_view address;
  std::string_view memo;
  std::string_view stop_note;
  std::string_view cleared;
  float amount = 0.0f;
};

}  // namespace tolb

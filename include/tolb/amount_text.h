// SPDX-License-Identifier: MIT
// Amounts read from the export's amount texts.
#pragma once

#include <optional>
#include <string_view>

namespace tolb {

// Reads the longest prefix of `text` that is a C decimal number (leading
// white space, a sign, digits with a point and fraction, an exponent) rounded
// once to single precision. Nothing for a text without such a number ("inf"
// and "nan" included) or for one that overflows single precision; "0x12"
// reads as 0.
std::optional<float> parse_amount(std::string_view text);

}  // namespace tolb

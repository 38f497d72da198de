// SPDX-License-Identifier: MIT
// The entry of a run.
#pragma once

#include <span>
#include <string_view>

#include "tolb/platform.h"

namespace tolb {

// One whole run over the arguments (the program name first); returns the exit
// status. Every stop from inside ends up here.
int main(platform& services, std::span<const std::string_view> arguments);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The progress figure of the scan.
#pragma once

#include <string_view>

#include "tolb/run_totals.h"

namespace tolb {

// Room for the progress figure of any count.
inline constexpr std::size_t k_progress_figure_room = 80;

// The progress figure "(NN%)" of the characters read so far, written into
// `figure`.
std::string_view put_progress_figure(char (&figure)[k_progress_figure_room],
                                     const run_totals& totals);

}  // namespace tolb

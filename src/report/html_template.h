// SPDX-License-Identifier: MIT
// The web page's template and style (src/report/html_page.html), built in:
// HTML with {{slot}} places where the run's figures go.
#pragma once

#include <string_view>

namespace tolb {

extern const std::string_view k_page_template;
extern const std::string_view k_page_version;

}  // namespace tolb

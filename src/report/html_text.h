// SPDX-License-Identifier: MIT
// Export text as the web page shows it: always valid UTF-8, escaped for
// HTML.
#pragma once

#include <string>
#include <string_view>

namespace tolb {

// Appends the bytes as HTML text: valid UTF-8 stays as it is, any other
// byte is read as Windows-1252 (its five unassigned bytes, and control
// characters but the tab, become U+FFFD), and & < > " ' are escaped.
void append_html_text(std::string& to, std::string_view bytes);

// The same into a new string.
std::string html_text(std::string_view bytes);

// The bytes read the same way, as the text of a CSS string between double
// quotes in a style element.
std::string css_string_text(std::string_view bytes);

}  // namespace tolb

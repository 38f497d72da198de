// SPDX-License-Identifier: MIT
#include "report/usage_note_texts.h"

namespace tolb::note_text {

// Makes a page label from a note's text by cutting the trailing blanks, colons and dollar signs
// and rejoining the words with single blanks; a text of nothing else gives an empty label.
std::string note_label(std::string_view text) {
  std::size_t end = text.find_last_not_of(" :$");
  text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
  std::string label;
  bool first_word = true;
  while (!text.empty()) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      break;
    }
    text.remove_prefix(start);
    std::string_view word = text.substr(0, text.find(' '));
    text.remove_prefix(word.size());
    if (!label.empty()) {
      label += ' ';
    }
    // "Number  Of E-PMTs Stopped : " becomes "Number of E-PMTs stopped".
    bool kept = first_word || word.find("E-PMT") != std::string_view::npos;
    for (char c : word) {
      label += kept || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a');
    }
    first_word = false;
  }
  return label;
}

}  // namespace tolb::note_text

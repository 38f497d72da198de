// SPDX-License-Identifier: MIT
#include "input/check_words.h"

#include <algorithm>
#include <new>

#include "tolb/payment_marks.h"
#include "tolb/record_lines.h"

namespace tolb {
namespace {

// Counts candidate payment words record by record: take keeps the latest check number and debit
// sign, and end_record turns them into at most one count at each "^" piece. most_frequent then
// ranks what was gathered. A record still open when the data ends is not counted.
bool all_digits(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void check_word_tally::take(std::string_view piece) {
  if (m_data_ended || piece.empty()) {
    return;
  }
  switch (piece[0]) {
    case '!':
      m_data_ended = true;
      break;
    case '^':
      end_record();
      break;
    case 'N':
      m_check_number.assign(record_lines::field_text(piece, 1));
      m_has_check_number = true;
      break;
    case 'T':
      m_last_amount_debit = record_lines::holds_at(piece, 1, '-');
      break;
    default:
      break;
  }
}

void check_word_tally::end_record() {
  if (m_has_check_number && m_last_amount_debit) {
    std::string_view number = m_check_number.view();
    // Without a blank or tab find_first_of gives npos and the whole number is the word; "EFT 123"
    // gives "EFT".
    std::string_view word = number.substr(0, number.find_first_of(" \t"));
    if (payment_marks::is_word(word) && !all_digits(word)) {
      auto found = m_counts.find(std::string(word));
      if (found != m_counts.end()) {
        // Words already held go on being counted when the map is full; only new ones are turned
        // away.
        ++found->second;
      } else if (m_counts.size() < k_most_words) {
        try {
          m_counts.emplace(word, 1);
        } catch (const std::bad_alloc&) {
          // The hint is a courtesy: without memory for it, the words met
          // so far are all it names.
        }
      }
    }
  }
  // Cleared even when nothing was counted, or a record without an "N" line would inherit the
  // previous one's number.
  m_has_check_number = false;
  m_last_amount_debit = false;
}

std::vector<check_word> check_word_tally::most_frequent(std::size_t most) const {
  std::vector<check_word> words;
  words.reserve(m_counts.size());
  for (const auto& [word, count] : m_counts) {
    words.push_back({word, count});
  }
  // The map's words are distinct, so ties always resolve and the result does not depend on the
  // map's order.
  auto before = [](const check_word& a, const check_word& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  };
  std::size_t kept = std::min(most, words.size());
  std::partial_sort(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(kept), words.end(),
                    before);
  words.resize(kept);
  return words;
}

}  // namespace tolb

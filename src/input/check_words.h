// SPDX-License-Identifier: MIT
// The words that the debits' check numbers carry ("EFT", "ATM", "TXFR"),
// counted while the export check looks for a payment mark, so that an
// export without one can be told which word its program marks payments
// with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolb/export_check.h"
#include "tolb/fixed_text.h"

namespace tolb {

class check_word_tally {
 public:
  // Distinct words kept at the most; a word first met beyond them is not
  // counted, so that an export of a million numbered checks costs no more
  // memory than this.
  static constexpr std::size_t k_most_words = 16384;

  // Takes the next piece after the header, as the scan would take it: a
  // record ends at a "^" piece, and a "!" piece ends the data. A record
  // counts when its last "T" line is a debit; its word is its last "N"
  // line's text, cut to 14 characters as the scan keeps it, up to its first
  // blank or tab, when that is 1 to 13 printable characters and not all
  // digits.
  void take(std::string_view piece);

  // The `most` most frequent words, most frequent first, at equal counts in
  // byte order.
  std::vector<check_word> most_frequent(std::size_t most) const;

 private:
  void end_record();

  std::unordered_map<std::string, std::int64_t> m_counts;
  fixed_text<14> m_check_number;
  bool m_has_check_number = false;
  bool m_last_amount_debit = false;
  bool m_data_ended = false;
};

}  // namespace tolb

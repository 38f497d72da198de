// SPDX-License-Identifier: MIT
// The check that the export is a bank account's register holding
// electronic payments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolb/export_stream.h"
#include "tolb/payment_marks.h"

namespace tolb {

enum class export_verdict {
  bank_export,  // the "!Type:Bank" header and a payment mark after it
  not_export,   // no "!Type:Bank" header
  no_payments,  // the header, but no payment mark after it
  read_error,   // a read or a repositioning of the export failed
};

// A word of the debits' check numbers and how many debits carry it.
struct check_word {
  std::string word;
  std::int64_t count = 0;
};

struct export_check_result {
  export_verdict verdict = export_verdict::read_error;
  // The characters of the pieces up to and with the header's.
  std::int64_t chars_read = 0;
  // The byte offset just behind the piece that holds the header.
  std::uint64_t header_position = 0;
  // With no_payments: the three words the debits' check numbers carry most
  // often, most frequent first (fewer when there are fewer).
  std::vector<check_word> frequent_words;
};

// Reads the export from its start for the "!Type:Bank" header and then for
// a payment mark ("E-PMT", "FIXED", ">>>>>" or one of `marks`) anywhere in a
// piece. With a bank export the stream is left behind the header line.
export_check_result check_export_file(export_stream& reader, const payment_marks& marks);

}  // namespace tolb

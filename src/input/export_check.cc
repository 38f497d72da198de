// SPDX-License-Identifier: MIT
#include "tolb/export_check.h"

#include <string_view>

#include "input/check_words.h"
#include "tolb/text_search.h"

namespace tolb {
namespace {

// Decides whether an export can be analysed by reading it from the start in two passes over one
// piece_reader: first up to the bank header, then on to the first sign of a payment. On success
// the stream is put back to just behind the header. Pieces without a payment feed the word tally,
// which is used only when none turns up.
constexpr std::string_view k_bank_header = "!Type:Bank";

// A payment's mark, or the stop of one, anywhere in the line.
bool shows_a_payment(std::string_view line, const payment_marks& marks) {
  return holds_text(line, "FIXED") || holds_text(line, ">>>>>") || holds_text(line, "E-PMT") ||
         marks.any_in(line);
}

// The pieces of the export one after the other, a failed read told apart
// from the end of the data.
class piece_reader {
 public:
  explicit piece_reader(export_stream& reader) : m_reader(reader) {}
  bool next(std::string_view& piece) {
    piece_status status = m_reader.next_piece(piece);
    // next returns false both at the end and on a failure, so callers ask failed() after their
    // loop.
    m_failed = status == piece_status::read_error;
    return status == piece_status::piece;
  }
  bool failed() const { return m_failed; }

 private:
  export_stream& m_reader;
  bool m_failed = false;
};

}  // namespace

export_check_result check_export_file(export_stream& reader, const payment_marks& marks) {
  export_check_result result;
  if (!reader.seek(0)) {
    // Failed seeks and reads leave the verdict at its default.
    return result;
  }
  piece_reader pieces(reader);
  std::string_view line;
  bool header_found = false;
  while (pieces.next(line)) {
    // Counts up to and including the header piece; the payment search adds nothing.
    result.chars_read += static_cast<std::int64_t>(line.size());
    if (line.find(k_bank_header) != line.npos) {
      header_found = true;
      result.header_position = reader.position();
      break;
    }
  }
  // Tested before header_found, so that a broken read is not reported as a file of another kind.
  if (pieces.failed()) {
    return result;
  }
  if (!header_found) {
    result.verdict = export_verdict::not_export;
    return result;
  }
  bool payment_found = false;
  check_word_tally words;
  while (pieces.next(line)) {
    if (shows_a_payment(line, marks)) {
      payment_found = true;
      break;
    }
    words.take(line);
  }
  if (pieces.failed()) {
    return result;
  }
  if (!payment_found) {
    result.verdict = export_verdict::no_payments;
    result.frequent_words = words.most_frequent(3);
    return result;
  }
  if (!reader.seek(result.header_position)) {
    return result;
  }
  result.verdict = export_verdict::bank_export;
  return result;
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// A record built from its lines: what each line does to the record's
// fields, whatever keeps them: copies of their own (qif_record) or views
// into the block (region_record); and the one builder that takes the
// pieces of the export to those actions. What a line gives beyond its
// record goes to `Sink`:
//   date_line(text)          the text of a "D" line
//   amount_line(debit, x)    the amount a "T" line adds to the totals
// No action looks at the last character of a line beyond dropping it, so a
// line may be handed in with its carriage return still in that place.
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/amount_text.h"
#include "tolb/record_fields.h"
#include "tolb/text_search.h"

namespace tolb::record_lines {

// The memo text shown for a stopped payment begins here.
inline constexpr std::size_t k_stop_note_start = 17;
// A payee line is cut so that at most 25 characters are kept.
inline constexpr std::size_t k_payee_line_end = 26;

// The field text of a line: from `start` up to, not including, its last
// character (normally the line feed).
inline std::string_view field_text(std::string_view line, std::size_t start) {
  std::size_t end = line.empty() ? 0 : line.size() - 1;
  if (start >= end) {
    return {};
  }
  return {line.data() + start, end - start};
}

inline bool holds_at(std::string_view line, std::size_t position, char c) {
  return position < line.size() && line[position] == c;
}

template <class Sink, class Record>
void take_amount(Sink& sink, Record& record, std::string_view line) {
  bool debit = holds_at(line, 1, '-');
  record.amount_text.assign(field_text(line, debit ? 2 : 1));
  // An amount that reads as plain digits holds no comma to take out.
  std::optional<float> value = parse_plain_amount(record.amount_text.view());
  if (!value) {
    record.amount_text.remove_all(',');
    value = parse_amount(record.amount_text.view());
  }
  if (value) {
    record.amount = *value;
  }
  sink.amount_line(debit, record.amount);
  if (!debit) {
    record.amount = 0.0f;
    record.amount_text.assign(k_not_given);
  }
}

template <class Record>
void take_payee(Record& record, std::string_view line) {
  record.payee_whole.assign(field_text(line, 1));
  if (line.size() > k_payee_line_end + 1) {
    line = {line.data(), k_payee_line_end + 1};
  }
  record.payee.assign(field_text(line, 1));
}

template <class Record>
void take_address(Record& record, std::string_view line) {
  ++record.address_lines;
  // line_end greater than 2: the field holds at least two characters.
  if (line.size() > 3 && record.address_lines == 1) {
    record.address.assign(field_text(line, 1));
  }
}

template <class Record>
void take_memo(Record& record, std::string_view line) {
  if (!holds_text(line, "(Confirm:")) {
    return;
  }
  record.memo.assign(line);
  record.stop_note.assign(field_text(line, k_stop_note_start));
}

template <class Sink, class Record>
void act_on_line(Sink& sink, Record& record, std::string_view line) {
  switch (line.empty() ? '\0' : line[0]) {
    case 'D': {
      std::string_view date = field_text(line, 1);
      record.date.assign(date);
      sink.date_line(date);
      break;
    }
    case 'T':
      take_amount(sink, record, line);
      break;
    case 'C':
      if (holds_at(line, 1, 'X')) {
        record.cleared.assign("X");
      }
      break;
    case 'N':
      record.check_number.assign(field_text(line, 1));
      break;
    case 'P':
      take_payee(record, line);
      break;
    case 'A':
      take_address(record, line);
      break;
    case 'M':
      take_memo(record, line);
      break;
    default:
      break;
  }
}

}  // namespace tolb::record_lines

// The one builder of a record from the pieces of the export: each piece's
// line acts on the record's fields (above) and is counted, a "^"
// piece hands the finished record to the sink, and a "!" piece ends the
// data. The same builder serves a worker taking a block apart, whose record
// points into the block, and the run at a block's edge, whose record keeps
// copies; the sink takes, beside the line actions, the finished record:
//   record_end(record, lines, chars)   false when it cannot be taken
//   fresh_record(record)               the record taken, made fresh
namespace tolb {

enum class record_step {
  line,      // a line of the record
  record,    // the record ended and was taken
  refused,   // the record ended, and the sink could not take it
  data_end,  // a "!" piece: the data ends before it
};

// What a record begun holds besides its fields: its pieces and their
// characters so far.
struct record_counts {
  std::uint32_t lines = 0;
  std::uint32_t chars = 0;
};

template <class Record>
class record_builder {
 public:
  explicit record_builder(Record& record, record_counts counts = {})
      : m_record(record), m_counts(counts) {}

  template <class Sink>
  record_step take(Sink& sink, std::string_view piece) {
    char kind = piece.empty() ? '\0' : piece[0];
    if (kind == '!') [[unlikely]] {
      return record_step::data_end;
    }
    ++m_counts.lines;
    m_counts.chars += static_cast<std::uint32_t>(piece.size());
    // A record has several lines: its end is the rarer way.
    if (kind != '^') [[likely]] {
      record_lines::act_on_line(sink, m_record, piece);
      return record_step::line;
    }
    if (!sink.record_end(m_record, m_counts.lines, m_counts.chars)) {
      return record_step::refused;
    }
    // The sink makes the record fresh: it knows how its kind of record
    // starts again.
    sink.fresh_record(m_record);
    m_counts = {};
    return record_step::record;
  }
  const record_counts& counts() const { return m_counts; }
  // Goes on with a record begun elsewhere, which the record now holds.
  void resume(const record_counts& counts) { m_counts = counts; }

 private:
  Record& m_record;
  record_counts m_counts;
};

}  // namespace tolb

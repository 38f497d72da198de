// SPDX-License-Identifier: MIT
// The one builder of a record from the pieces of the export: each piece's
// line acts on the record's fields (record_lines.h) and is counted, a "^"
// piece hands the finished record to the sink, and a "!" piece ends the
// data. The same builder serves a worker taking a block apart, whose record
// points into the block, and the run at a block's edge, whose record keeps
// copies; the sink takes, beside the line actions, the finished record:
//   record_end(record, lines, chars)   false when it cannot be taken
//   fresh_record(record)               the record taken, made fresh
#pragma once

#include <cstdint>
#include <string_view>

#include "tolb/record_lines.h"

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

// SPDX-License-Identifier: MIT
// A finished record in two halves: what follows from its own fields (its
// classes, the texts of its detail lines, its lead time) is written into a
// compact entry, and the entry is then applied to the run, which adds it up,
// closes months, turns pages and counts payees in the order of the export.
// The first half needs nothing of the run, so entries can be made ahead,
// away from the run; applying them in order gives the same report either
// way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolb/fixed_text.h"
#include "tolb/run_state.h"

namespace tolb {

// The most bytes one entry takes: its fixed parts and up to five detail
// texts of at most 256 bytes each.
inline constexpr std::size_t k_max_record_entry = 1536;

// A record counts progress on the console every this many records.
inline constexpr std::int64_t k_progress_every = 50;

// The classes the record falls in (a payment transmitted, pending, stopped),
// as the bits of an entry; 0 for a plain record, which writes no detail line.
std::uint8_t record_classes(const qif_record& record);

// Writes the entry of `record`, which `lines` pieces of `chars` characters
// gave (the "^" included); returns the end of the entry. `to` has room for
// k_max_record_entry bytes and is 8-byte aligned; so is the end.
char* describe_record(const qif_record& record, std::uint32_t lines, std::uint32_t chars, char* to);

// The pieces and characters that the entry at `entry` was made from.
struct record_extent {
  std::uint32_t lines = 0;
  std::uint32_t chars = 0;
};
record_extent entry_extent(const char* entry);

// The entry behind the one at `entry`.
const char* next_entry(const char* entry);

// The payee hash of the entry, or 0 when it counts no payment.
std::uint64_t entry_payee_hash(const char* entry);

// Applies the entry of one record to the run (see end_of_record); returns
// the next entry.
const char* apply_record(run_state& run, const char* entry);

// A run of plain records of one month, in one entry: for each record only
// the pieces and characters up to its end, counted from the run's start.
// Plain records make most of an export and write nothing, so applying them
// one by one would cost more than the rest of the run.
class plain_run_writer {
 public:
  bool is_open() const { return m_start != nullptr; }
  std::uint64_t month_key() const { return m_month_key; }
  // Opens a run at `to` for records of the month whose packed_month_key is
  // `month_key`; returns where the first record goes.
  char* begin(char* to, std::uint64_t month_key);
  // Adds a record (of the run's month) that `lines` pieces of `chars`
  // characters gave; takes 8 bytes.
  char* add(char* to, const qif_record& record, std::uint32_t lines, std::uint32_t chars);
  // Finishes the open run, if any; returns the end of its entry.
  char* close(char* to);

 private:
  char* m_start = nullptr;
  std::uint32_t m_count = 0;
  std::uint64_t m_month_key = 0;
  record_extent m_sums;
  fixed_text<14> m_date;
};

struct plain_run {
  std::uint32_t count = 0;
  char date[14] = {};  // of its last record
  std::uint8_t date_size = 0;
  const char* sums = nullptr;
  std::string_view last_date() const { return {date, date_size}; }
};
bool is_plain_run(const char* entry);
plain_run read_plain_run(const char* entry);
// The pieces and characters from the run's start through its record i.
record_extent plain_run_through(const plain_run& run, std::uint32_t i);
// One plain record's end, dated `date`: counted, the month closed when it
// changed, the progress shown when due.
void apply_plain_record(run_state& run, std::string_view date);

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "record_lines.h"
#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/export_region.h"
#include "tolb/input.h"
#include "tolb/messages.h"
#include "tolb/page_control.h"
#include "tolb/read_ahead.h"
#include "tolb/record_entry.h"
#include "tolb/run.h"

namespace tolb {
namespace {

constexpr int k_escape = 27;

// The run's own side of the line actions: the dates and amounts go straight
// into the run, and a finished record into end_of_record.
struct run_sink {
  run_state& run;

  void date_line(std::string_view date) {
    if (!run.first_date_taken) {
      run.first_date.assign(date);
      run.first_date_taken = true;
    }
    run.last_date.assign(date);
  }
  void amount_line(bool debit, float amount) {
    run_totals& totals = run.totals;
    if (debit) {
      ++totals.debit_count;
      totals.debit_total += amount;
    } else {
      ++totals.credit_count;
      totals.credit_total += amount;
    }
  }
  void payee_line(qif_record& record) {
    // With many payees the index is far larger than the cache: the name is
    // hashed now and its slot asked for, so that it has come in from memory
    // by the end of the record. A small index stays in cache, and most payee
    // lines are no payment, so then the hash waits for the ledger.
    if (run.ledger.index_is_large()) {
      record.payee_hash = payee_ledger::hash_name(record.payee.view());
      run.ledger.prefetch(record.payee_hash);
    }
  }
  void record_end() { end_of_record(run); }
};

void start_scan(run_state& run) {
  run.record = qif_record{};
  run.totals.input_length = export_file_length(run);
  count_lines(run, 0);
  console_print(run, "\r\n\r\n%s", "<Press ESC to Abort>");
  console_print(run, "\r\nProcessing %s ", run.export_name.c_str());
  run.sys.console.save_progress_position();
}

// One key at most is taken per line; ESC stops the run, other keys are
// dropped. `quiet` counts down the lines that the keyboard said need no test,
// so that the common line costs a decrement rather than a call through the
// interface.
void take_key(run_state& run, std::uint32_t& quiet) {
  if (quiet > 0) {
    --quiet;
    return;
  }
  keyboard_port& keyboard = run.sys.keyboard;
  if (!keyboard.key_pressed()) {
    quiet = keyboard.quiet_lines();
    return;
  }
  check_stop_signal(run);
  if (keyboard.read_key() == k_escape) {
    stop_by_user(run);
  }
}

// The key tests of `lines` lines in a row, as take_key makes them line by
// line.
void pass_lines(run_state& run, std::uint32_t& quiet, std::uint32_t lines) {
  while (lines > 0) {
    if (quiet >= lines) {
      quiet -= lines;
      return;
    }
    lines -= quiet;
    quiet = 0;
    take_key(run, quiet);
    --lines;
  }
}

// How far ahead of the record being applied the payee index is asked for,
// when it has outgrown the cache: far enough for memory to answer first.
constexpr int k_payee_lookahead = 8;

// The records of a region taken apart ahead, applied as their lines would
// have been read: the key test of every line, the characters counted before
// each record ends, then the region's amounts and dates. Those last are
// wanted only by the summary, which a stop in between never reaches.
// The entries were written by another processor, whose cache still holds
// them; every cache line of them is asked for this far ahead of its use, so
// that the run seldom waits for one.
constexpr std::size_t k_entry_lookahead = 2048;
constexpr std::size_t k_cache_line = 64;

class entry_prefetcher {
 public:
  entry_prefetcher(const char* entries, const char* end) : m_next(entries), m_end(end) {}
  void ahead_of(const char* entry) {
#if defined(__GNUC__)
    const char* until = std::min(entry + k_entry_lookahead, m_end);
    for (; m_next < until; m_next += k_cache_line) {
      __builtin_prefetch(m_next);
    }
#else
    static_cast<void>(entry);
#endif
  }

 private:
  const char* m_next;
  const char* m_end;
};

// A run of plain records: the key tests of their lines and their counts in
// a few steps, yet each progress figure shown after the very record that
// makes it due, with the characters read up to that record.
void apply_plain_run(run_state& run, const plain_run& plain, std::uint32_t& quiet) {
  run_totals& totals = run.totals;
  record_extent done;
  auto pass_through = [&](std::uint32_t record) {
    record_extent through = plain_run_through(plain, record);
    pass_lines(run, quiet, through.lines - done.lines);
    totals.chars_read += through.chars - done.chars;
    done = through;
  };
  // Only the first record can change the month: the others share it.
  pass_through(0);
  apply_plain_record(run, plain.last_date());
  std::uint32_t next = 1;
  while (next < plain.count) {
    auto before_progress =
        static_cast<std::uint32_t>(k_progress_every - totals.records_scanned % k_progress_every);
    std::uint32_t last = std::min(plain.count - 1, next - 1 + before_progress);
    pass_through(last);
    totals.records_scanned += last - next + 1;
    if (totals.records_scanned % k_progress_every == 0) {
      show_progress(run);
    }
    next = last + 1;
  }
}

// One entry of a region, of either kind; returns the next.
const char* apply_entry(run_state& run, const char* entry, std::uint32_t& quiet) {
  if (is_plain_run(entry)) {
    apply_plain_run(run, read_plain_run(entry), quiet);
    return next_entry(entry);
  }
  record_extent extent = entry_extent(entry);
  pass_lines(run, quiet, extent.lines);
  run.totals.chars_read += extent.chars;
  return apply_record(run, entry);
}

// The entries of a region in order, each payee's index slot asked for a few
// records ahead, and its
// node once the slot has come in: the index and the nodes are too large to
// stay in the nearest cache beside the stream of entries and report text.
void apply_entries(run_state& run, const char* entry, const char* end, std::uint32_t& quiet) {
  entry_prefetcher prefetcher(entry, end);
  const char* slot_ahead = entry;
  const char* node_ahead = entry;
  for (int i = 0; i < k_payee_lookahead && slot_ahead != end; ++i) {
    run.ledger.prefetch(entry_payee_hash(slot_ahead));
    slot_ahead = next_entry(slot_ahead);
  }
  for (int i = 0; i < k_payee_lookahead / 2 && node_ahead != end; ++i) {
    run.ledger.prefetch_node(entry_payee_hash(node_ahead));
    node_ahead = next_entry(node_ahead);
  }
  while (entry != end) {
    prefetcher.ahead_of(entry);
    if (slot_ahead != end) {
      run.ledger.prefetch(entry_payee_hash(slot_ahead));
      slot_ahead = next_entry(slot_ahead);
    }
    if (node_ahead != end) {
      run.ledger.prefetch_node(entry_payee_hash(node_ahead));
      node_ahead = next_entry(node_ahead);
    }
    entry = apply_entry(run, entry, quiet);
  }
}

void apply_region(run_state& run, const export_region& region, std::uint32_t& quiet) {
  apply_entries(run, region.entries, region.entries_end, quiet);
  run_sink sink{run};
  for (std::size_t i = 0; i < region.amount_count; ++i) {
    sink.amount_line(region.amounts[i].debit != 0, region.amounts[i].amount);
  }
  if (region.has_date) {
    sink.date_line(region.first_date);
    sink.date_line(region.last_date);
  }
}

// Stops the threads reading ahead, whatever way the scan ends, before the
// stream could use a block of theirs again.
struct read_ahead_scope {
  export_stream& reader;
  std::unique_ptr<block_source> source;

  ~read_ahead_scope() {
    if (source) {
      reader.detach();
    }
  }
};

}  // namespace

void show_progress(run_state& run) {
  const run_totals& totals = run.totals;
  float percent = static_cast<float>(static_cast<double>(totals.chars_read) /
                                     static_cast<double>(totals.input_length) * 100.0);
  // "(%2.0f%%)": to_chars rounds as printf does, and this runs on every 50th
  // record, terminal or not.
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(percent),
                                    std::chars_format::fixed, 0);
  if (error != std::errc{}) {
    int size = std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(percent));
    end = digits + (size > 0 ? size : 0);
  }
  char figure[80];
  char* to = figure;
  *to++ = '(';
  to = put_right(to, {digits, static_cast<std::size_t>(end - digits)}, 2);
  *to++ = '%';
  *to++ = ')';
  run.sys.console.show_progress_figure({figure, static_cast<std::size_t>(to - figure)});
}

void scan_export(run_state& run) {
  start_scan(run);
  export_stream& reader = *run.export_reader;
  read_ahead_scope ahead{reader, nullptr};
  if (!reader.finished()) {
    ahead.source =
        start_read_ahead(*run.export_file, run.sys.scan_workers, run.sys.on_worker_start);
    if (ahead.source) {
      reader.attach(*ahead.source);
    }
  }
  std::string_view line;
  std::uint32_t quiet_lines = 0;
  for (;;) {
    if (const export_region* region = reader.region_at_hand()) {
      apply_region(run, *region, quiet_lines);
      reader.skip_region();
      continue;
    }
    piece_status status = reader.next_piece(line);
    if (status != piece_status::piece) {
      if (status == piece_status::read_error) {
        // The failure stays with the stream, so the common reader meets it
        // again and stops the run with its message.
        read_export_piece(run, line);
      }
      break;
    }
    if (!line.empty() && line[0] == '!') {
      break;
    }
    take_key(run, quiet_lines);
    run.totals.chars_read += static_cast<std::int64_t>(line.size());
    run_sink sink{run};
    record_lines::act_on_line(sink, run.record, line);
  }
  finish_totals(run);
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <charconv>
#include <cstdio>
#include <system_error>

#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/input.h"
#include "tolb/messages.h"
#include "tolb/page_control.h"
#include "tolb/run.h"

namespace tolb {
namespace {

constexpr int k_escape = 27;
constexpr std::string_view k_stop_mark = "(Confirm:";
// The memo text shown for a stopped payment begins here.
constexpr std::size_t k_stop_note_start = 17;
// A payee line is cut so that at most 25 characters are kept.
constexpr std::ptrdiff_t k_payee_line_end = 26;

// The field text of a line: from `start` up to, not including, its last
// character (normally the line feed).
std::string_view field_text(std::string_view line, std::size_t start) {
  std::size_t end = line.empty() ? 0 : line.size() - 1;
  if (start >= end) {
    return {};
  }
  return line.substr(start, end - start);
}

bool holds_at(std::string_view line, std::size_t position, char c) {
  return position < line.size() && line[position] == c;
}

void take_date(run_state& run, std::string_view line) {
  // All three hold 14 characters, so each takes the same text straight from
  // the line rather than reading back the copy just made.
  std::string_view date = field_text(line, 1);
  run.record.date.assign(date);
  if (!run.first_date_taken) {
    run.first_date.assign(date);
    run.first_date_taken = true;
  }
  run.last_date.assign(date);
}

void take_amount(run_state& run, std::string_view line) {
  qif_record& record = run.record;
  bool debit = holds_at(line, 1, '-');
  record.amount_text.assign(field_text(line, debit ? 2 : 1));
  strip_commas(record.amount_text);
  if (std::optional<float> value = parse_amount(record.amount_text.view())) {
    record.amount = *value;
  }
  run_totals& totals = run.totals;
  if (debit) {
    ++totals.debit_count;
    totals.debit_total += record.amount;
  } else {
    ++totals.credit_count;
    totals.credit_total += record.amount;
    record.amount = 0.0f;
    record.amount_text.assign(k_empty_mark);
  }
}

void take_payee(run_state& run, std::string_view line) {
  if (line.size() > static_cast<std::size_t>(k_payee_line_end) + 1) {
    line = line.substr(0, k_payee_line_end + 1);
  }
  qif_record& record = run.record;
  record.payee.assign(field_text(line, 1));
  // With many payees the index is far larger than the cache: the name is
  // hashed now and its slot asked for, so that it has come in from memory
  // by the end of the record. A small index stays in cache, and most payee
  // lines are no payment, so then the hash waits for the ledger.
  record.payee_hash = 0;
  if (run.ledger.index_is_large()) {
    record.payee_hash = payee_ledger::hash_name(record.payee.view());
    run.ledger.prefetch(record.payee_hash);
  }
}

void take_address(run_state& run, std::string_view line) {
  qif_record& record = run.record;
  ++record.address_lines;
  // line_end greater than 2: the field holds at least two characters.
  if (line.size() > 3 && record.address_lines == 1) {
    record.address.assign(field_text(line, 1));
  }
}

void take_memo(run_state& run, std::string_view line) {
  if (line.find(k_stop_mark) == line.npos) {
    return;
  }
  run.record.memo.assign(line);
  run.record.stop_note.assign(field_text(line, k_stop_note_start));
}

void act_on_line(run_state& run, std::string_view line) {
  switch (line.empty() ? '\0' : line[0]) {
    case 'D':
      take_date(run, line);
      break;
    case 'T':
      take_amount(run, line);
      break;
    case 'C':
      if (holds_at(line, 1, 'X')) {
        run.record.cleared.assign("X");
      }
      break;
    case 'N':
      run.record.check_number.assign(field_text(line, 1));
      break;
    case 'P':
      take_payee(run, line);
      break;
    case 'A':
      take_address(run, line);
      break;
    case 'M':
      take_memo(run, line);
      break;
    case '^':
      end_of_record(run);
      break;
    default:
      break;
  }
}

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
  std::string_view line;
  std::uint32_t quiet_lines = 0;
  for (;;) {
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
    act_on_line(run, line);
  }
  finish_totals(run);
}

}  // namespace tolb

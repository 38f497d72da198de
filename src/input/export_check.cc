// SPDX-License-Identifier: MIT
#include "tolb/input.h"
#include "tolb/messages.h"

namespace tolb {
namespace {

constexpr std::string_view k_bank_header = "!Type:Bank";

bool holds_payment_marker(std::string_view line, const payment_marks& marks) {
  return line.find("FIXED") != line.npos || line.find(">>>>>") != line.npos ||
         line.find("E-PMT") != line.npos || marks.any_in(line);
}

void reposition(run_state& run, std::uint64_t offset) {
  if (!run.export_reader->seek(offset)) {
    stop_on_export_read_error(run);
  }
}

}  // namespace

void stop_on_export_read_error(run_state& run) {
  console_print(run, "\r\nError: Cannot read export source file '%s'!", run.export_name.c_str());
  stop_on_error(run);
}

bool read_export_piece(run_state& run, std::string_view& piece) {
  switch (run.export_reader->next_piece(piece)) {
    case piece_status::piece:
      return true;
    case piece_status::end:
      return false;
    case piece_status::read_error:
      break;
  }
  stop_on_export_read_error(run);
}

void check_export_file(run_state& run) {
  reposition(run, 0);
  std::string_view line;
  bool header_found = false;
  while (read_export_piece(run, line)) {
    run.totals.chars_read += static_cast<std::int64_t>(line.size());
    if (line.find(k_bank_header) != line.npos) {
      header_found = true;
      run.header_position = run.export_reader->position();
      break;
    }
  }
  if (!header_found) {
    show_message(run, MSG_NOT_EXPORT);
    stop_on_error(run);
  }
  bool marker_found = false;
  while (read_export_piece(run, line)) {
    if (holds_payment_marker(line, run.marks)) {
      marker_found = true;
      break;
    }
  }
  if (!marker_found) {
    show_message(run, MSG_NO_PAYMENTS);
    stop_on_error(run);
  }
  reposition(run, run.header_position);
}

}  // namespace tolb

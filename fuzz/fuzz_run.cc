// SPDX-License-Identifier: MIT
#include "fuzz_run.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/console_text.h"
#include "support/fake_platform.h"

namespace tolb::fuzzing {
namespace {

constexpr std::string_view k_export = "e.qif";
constexpr std::string_view k_prior_report = "an older report\n";
using testing::k_goodbye;
using testing::k_no_memory;
using testing::k_terminated;
using testing::k_user_abort;

enum class fault { none, write_at, read_at, seek_at, close, node_at, listing };

// What the control bytes ask for.
struct run_setup {
  std::vector<std::string> arguments;
  std::string report_path;  // empty: no report can be opened under that name
  bool report_exists = false;
  std::optional<int> answer;
  tolb::civil_date today;
  std::uint64_t key_test = 0;  // 0: no key at all
  int key = 0;
  int signal_number = 0;
  fault injected = fault::none;
  std::uint64_t fault_at = 0;
  bool sole_request = false;  // usage screen or version: no files at all
  bool csv = false;           // the payments also go to a CSV file
};

constexpr std::string_view k_csv_path = "pay.csv";

run_setup decode(const std::uint8_t* control) {
  run_setup setup;
  std::vector<std::string>& args = setup.arguments;
  args.emplace_back(k_export);
  switch (control[0] & 7) {
    case 0:
      setup.report_path = "Tolb.rpt";
      break;
    case 1:
      args.emplace_back("r.rpt");
      setup.report_path = "r.rpt";
      break;
    case 2:
      args.emplace_back("/x");
      setup.report_path = "Tolb.rpt";
      break;
    case 3:
      args.insert(args.end(), {"r.rpt", "/X"});
      setup.report_path = "r.rpt";
      break;
    case 4:
      args.insert(args.end(), {"r.rpt", "-x"});  // not the option: refused
      break;
    case 5:
      args.emplace_back(k_export);  // the report would be the export
      break;
    case 6:
      args.emplace_back("link.qif");  // another name of the export
      break;
    default:
      args.emplace_back("folder");  // a directory cannot be opened
      break;
  }
  if ((control[0] & 0x80) != 0 && (control[0] & 4) != 0) {
    static constexpr const char* k_requests[] = {"--help", "--version", "/?", "-h"};
    args.clear();
    if ((control[0] & 3) != 0 || (control[0] & 0x10) != 0) {
      args.emplace_back(k_requests[((control[0] >> 4) & 1) * 2 + (control[0] & 1)]);
    }
    setup.sole_request = true;
    setup.report_path = "Tolb.rpt";
  }
  setup.report_exists = (control[0] & 8) != 0 && !setup.report_path.empty();
  switch ((control[0] >> 4) & 3) {
    case 0:
      setup.answer = 'y';
      break;
    case 1:
      setup.answer = (control[0] & 0x40) ? 'N' : 'n';
      break;
    case 2:
      break;  // no key can ever come
    default:
      setup.answer = '\r';
      break;
  }
  setup.today = {1900 + control[1], 1 + control[2] % 12, 1 + control[3] % 31};
  // The month takes control[2] % 12 only; the bit above chooses the CSV.
  if (!setup.sole_request && (control[2] / 12) % 2 == 1) {
    setup.csv = true;
    args.insert(args.begin(), {"--csv", std::string(k_csv_path)});
  }
  setup.key_test = control[4];
  switch (control[5] & 3) {
    case 0:
      setup.key = 27;
      break;
    case 1:
      setup.key = 'a' + (control[5] >> 2) % 26;
      break;
    case 2:
      setup.signal_number = SIGTERM;
      break;
    default:
      setup.signal_number = (control[5] & 4) ? SIGINT : SIGHUP;
      break;
  }
  setup.injected = static_cast<fault>(control[6] % 7);
  setup.fault_at = 1 + (control[6] / 7);
  return setup;
}

struct run_result {
  int status = 0;
  std::string console;
  std::optional<std::string> report;  // absent: no report file afterwards
  std::optional<std::string> csv;     // absent: no CSV file afterwards
  bool export_intact = false;
};

run_result run_once(const run_setup& setup, const std::string& bytes, bool with_stops,
                    unsigned workers = 0) {
  testing::fake_platform fake;
  fake.services.scan_workers = workers;
  fake.files.files[std::string(k_export)] = bytes;
  fake.files.aliases["link.qif"] = std::string(k_export);
  fake.files.directories.insert("folder");
  if (setup.report_exists) {
    fake.files.files[setup.report_path] = std::string(k_prior_report);
  }
  fake.clock.date = setup.today;
  if (with_stops) {
    fake.keyboard.answers.push_back(setup.answer);
    if (setup.key_test != 0) {
      if (setup.signal_number != 0) {
        fake.keyboard.signal_at_test(setup.key_test, setup.signal_number);
      } else {
        fake.keyboard.press_at_test(setup.key_test, setup.key);
      }
    }
    switch (setup.injected) {
      case fault::none:
        break;
      case fault::write_at:
        fake.files.fail_write_at = setup.fault_at;
        break;
      case fault::read_at:
        fake.files.fail_read_at = setup.fault_at;
        break;
      case fault::seek_at:
        fake.files.fail_seek_at = setup.fault_at;
        break;
      case fault::close:
        fake.files.fail_close = true;
        break;
      case fault::node_at:
        fake.memory.fail_node_at = setup.fault_at;
        break;
      case fault::listing:
        fake.memory.fail_listing = true;
        break;
    }
  } else {
    fake.keyboard.answers.push_back('y');
  }
  run_result result;
  result.status = fake.run(setup.arguments);
  result.console = fake.console.text();
  if (auto found = fake.files.files.find(setup.report_path); found != fake.files.files.end()) {
    result.report = found->second;
  }
  if (auto found = fake.files.files.find(std::string(k_csv_path));
      found != fake.files.files.end()) {
    result.csv = found->second;
  }
  auto source = fake.files.files.find(std::string(k_export));
  result.export_intact = source != fake.files.files.end() && source->second == bytes;
  return result;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The rows of a CSV file as RFC 4180 reads them: fields apart by commas,
// quoted ones with their quotes doubled, rows ended by CR LF; nothing when
// the text is not such a file of rows of `fields` fields.
std::optional<std::vector<std::vector<std::string>>> csv_rows(std::string_view text,
                                                              std::size_t fields) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row(1);
  std::size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"' && row.back().empty()) {
      ++at;
      for (;;) {
        if (at >= text.size()) {
          return std::nullopt;
        }
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            row.back() += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        row.back() += text[at++];
      }
      if (at < text.size() && text[at] != ',' && text[at] != '\r') {
        return std::nullopt;
      }
      continue;
    }
    if (c == ',') {
      row.emplace_back();
    } else if (c == '\r') {
      if (at + 1 >= text.size() || text[at + 1] != '\n') {
        return std::nullopt;
      }
      if (row.size() != fields) {
        return std::nullopt;
      }
      rows.push_back(std::move(row));
      row.assign(1, std::string());
      ++at;
    } else if (c == '"' || c == '\n') {
      return std::nullopt;
    } else {
      row.back() += c;
    }
    ++at;
  }
  if (row.size() != 1 || !row.back().empty()) {
    return std::nullopt;  // a last row without its line end
  }
  return rows;
}

// The number printed after the last `label` of the report.
std::optional<long> figure_after(std::string_view report, std::string_view label) {
  std::size_t at = report.rfind(label);
  if (at == report.npos) {
    return std::nullopt;
  }
  return std::strtol(std::string(report.substr(at + label.size(), 24)).c_str(), nullptr, 10);
}

// The CSV file holds whole rows whatever way the run ended, and after a
// normal end one row for each payment and each stopped payment.
std::string check_csv(const run_result& run) {
  if (!run.csv) {
    return {};
  }
  std::optional<std::vector<std::vector<std::string>>> rows = csv_rows(*run.csv, 9);
  if (!rows || (!rows->empty() && (*rows)[0][0] != "class")) {
    return "a CSV file that is not whole rows of nine fields";
  }
  if (run.status != 0 || rows->empty()) {
    return {};
  }
  std::size_t payments = 0;
  std::size_t stopped = 0;
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const std::string& kind = (*rows)[i][0];
    if (kind == "stopped") {
      ++stopped;
    } else if (kind == "transmitted" || kind == "pending") {
      ++payments;
    } else {
      return "a CSV row of no class";
    }
  }
  std::optional<long> listed = figure_after(*run.report, "Electronic Pymts:");
  // At a line's start: an address of a detail line may hold the same words.
  std::optional<long> stops = figure_after(*run.report, "\r\nNumber  Of E-PMTs Stopped : ");
  if (!listed || static_cast<std::size_t>(*listed) != payments ||
      static_cast<std::size_t>(stops.value_or(0)) != stopped) {
    return "CSV rows that are not the report's detail lines";
  }
  return {};
}

// The promises every run keeps, whatever its input.
std::string check_run(const run_setup& setup, const run_result& run) {
  if (std::string problem = check_csv(run); !problem.empty()) {
    return problem;
  }
  if (!run.export_intact) {
    return "the export changed";
  }
  if (setup.sole_request) {
    bool report_kept =
        setup.report_exists ? run.report == std::string(k_prior_report) : !run.report;
    if (run.status != 0 || !report_kept || run.console.find("Goodbye") != std::string::npos ||
        run.console.find("Tolb   ver 2.21") == std::string::npos) {
      return "a usage or version request that did more than show its screen";
    }
    return {};
  }
  const std::string_view console = run.console;
  if (count_of(console, "Goodbye from") > 1 || count_of(console, "\r\nError: ") > 1) {
    return "a second closing or error message";
  }
  switch (run.status) {
    case 0:
      if (!ends_with(console, k_goodbye) || console.find("\r\n\r\nOutput ==> ") == console.npos) {
        return "a normal end without its closing lines";
      }
      if (!run.report || !ends_with(*run.report, "\r\n\f") ||
          run.report->rfind("\r\n\r\n", 0) != 0) {
        return "a normal end without a whole report";
      }
      return {};
    case 1:
      if (ends_with(console, std::string(k_no_memory) + std::string(k_terminated))) {
        return {};
      }
      if (!ends_with(console, std::string(k_terminated) + std::string(k_goodbye)) ||
          console.find("\r\nError: ") == console.npos) {
        return "an error stop without its lines";
      }
      return {};
    case 2:
    case 128 + SIGHUP:
    case 128 + SIGINT:
    case 128 + SIGTERM:
      if (!ends_with(console, std::string(k_user_abort) + std::string(k_goodbye))) {
        return "a stop by the user without its lines";
      }
      return {};
    default:
      return "an unknown exit status " + std::to_string(run.status);
  }
}

// Reading ahead starts with the second block of the export, so the input's
// lines after the first are repeated until there are several blocks; the run
// with workers must then agree with the run alone in every byte.
std::string compare_read_ahead(const run_setup& setup, const std::string& bytes) {
  constexpr std::size_t k_enough = 5 * 32768;
  std::size_t first_line_end = bytes.find('\n');
  if (first_line_end == std::string::npos || first_line_end + 1 == bytes.size()) {
    return {};
  }
  std::string body = bytes.substr(first_line_end + 1);
  std::string big = bytes;
  while (big.size() < k_enough) {
    big += body;
  }
  run_result alone = run_once(setup, big, true, 0);
  run_result ahead = run_once(setup, big, true, 2);
  if (alone.status != ahead.status || alone.console != ahead.console ||
      alone.report != ahead.report || alone.csv != ahead.csv) {
    return "reading ahead changed the run";
  }
  return {};
}

}  // namespace

fuzz_outcome run_fuzz_input(const std::uint8_t* data, std::size_t size) {
  std::uint8_t control[k_control_size] = {};
  std::size_t control_size = size < k_control_size ? size : k_control_size;
  for (std::size_t i = 0; i < control_size; ++i) {
    control[i] = data[i];
  }
  std::string bytes(reinterpret_cast<const char*>(data) + control_size, size - control_size);
  run_setup setup = decode(control);

  fuzz_outcome outcome;
  run_result run = run_once(setup, bytes, true);
  outcome.status = run.status;
  outcome.problem = check_run(setup, run);
  if (!outcome.problem.empty()) {
    return outcome;
  }
  if (setup.sole_request) {
    return outcome;
  }
  if (size > 0 && data[size - 1] % 16 == 0) {
    outcome.problem = compare_read_ahead(setup, bytes);
    if (!outcome.problem.empty()) {
      return outcome;
    }
  }
  bool stops_asked = setup.key_test != 0 || setup.injected != fault::none ||
                     setup.answer != std::optional<int>('y');
  if (!stops_asked || !run.report || (setup.report_exists && *run.report == k_prior_report)) {
    return outcome;
  }
  // A stop keeps what was written before it: the report is the beginning of
  // the one that the same run without stops writes.
  run_result clean = run_once(setup, bytes, false);
  if (!clean.report || clean.report->compare(0, run.report->size(), *run.report) != 0 ||
      (run.status == 0 && *clean.report != *run.report)) {
    outcome.problem = "the report is not the beginning of the report of a run without stops";
  }
  return outcome;
}

}  // namespace tolb::fuzzing

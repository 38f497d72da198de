// SPDX-License-Identifier: MIT
#include "run/command_line.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "run/banner.h"
#include "run/messages.h"
#include "tolb/csv_printer.h"
#include "tolb/export_check.h"

namespace tolb {
namespace {

constexpr std::string_view k_default_report = "Tolb.rpt";

bool is_rate_option(std::string_view argument) {
  return argument == "/x" || argument == "/X";
}

bool is_help_request(std::string_view argument) {
  static constexpr std::array<std::string_view, 4> k_help = {"-h", "--help", "-?", "/?"};
  for (std::string_view help : k_help) {
    if (argument == help) {
      return true;
    }
  }
  return false;
}

[[noreturn]] void stop_with_usage(run_state& run) {
  show_usage(run);
  stop_quietly(run, k_status_error);
}

// The options before the export: "--csv FILE", "--html FILE", "--mark WORD"
// and "--", which ends them; of two files alike the last stands, the words
// add up. What is left is the command line as it would be without them; an
// option without its value, a word that cannot be a mark, a mark more than
// the run can take, or options with no export after them show the usage
// screen.
std::vector<std::string_view> take_options(run_state& run,
                                           std::span<const std::string_view> arguments,
                                           bool& options) {
  std::vector<std::string_view> rest(arguments.begin(), arguments.end());
  std::size_t at = 1;
  options = false;
  while (at < rest.size()) {
    if (rest[at] == "--") {
      options = true;
      ++at;
      break;
    }
    bool csv = rest[at] == "--csv";
    bool html = rest[at] == "--html";
    if (!csv && !html && rest[at] != "--mark") {
      break;
    }
    options = true;
    if (at + 1 == rest.size()) {
      stop_with_usage(run);
    }
    std::string_view value = rest[at + 1];
    if (csv) {
      run.csv_asked = true;
      run.csv_path = value;
      run.csv_name = upper_cased(value);
    } else if (html) {
      run.html_asked = true;
      run.html_path = value;
      run.html_name = upper_cased(value);
    } else if (!run.settings.marks.add(value)) {
      stop_with_usage(run);
    }
    at += 2;
  }
  if (!options) {
    return rest;
  }
  if (at == rest.size()) {
    stop_with_usage(run);
  }
  rest.erase(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(at));
  return rest;
}

void answer_sole_requests(run_state& run, std::span<const std::string_view> arguments) {
  if (arguments.size() == 1 || (arguments.size() == 2 && is_help_request(arguments[1]))) {
    show_usage(run);
    stop_quietly(run, k_status_ok);
  }
  if (arguments.size() == 2 && arguments[1] == "--version") {
    show_version(run);
    stop_quietly(run, k_status_ok);
  }
}

void open_export(run_state& run) {
  run.export_file = run.sys.files.open_export(run.export_path);
  if (!run.export_file) {
    console_print(run, "\r\nError: Cannot open export source file '%s'!", run.export_name.c_str());
    stop_on_error(run);
  }
  run.export_reader.emplace(*run.export_file);
}

// What the debits' check numbers hold instead of a payment mark, and the
// --mark that the most frequent of them would be.
void show_check_words(run_state& run, const std::vector<check_word>& words) {
  if (words.empty()) {
    return;
  }
  std::string line = "\r\nCheck numbers in it: ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    line += (i == 0 ? "" : ", ") + words[i].word + ' ' + std::to_string(words[i].count);
  }
  line += " - try --mark " + words.front().word;
  run.sys.console.write(line);
}

// The export must be a bank account's register holding electronic
// payments; the stream is left behind its header.
void check_export(run_state& run) {
  export_check_result result = check_export_file(*run.export_reader, run.settings.marks);
  count_chars(run.tally, result.chars_read);
  switch (result.verdict) {
    case export_verdict::bank_export:
      return;
    case export_verdict::not_export:
      show_message(run, MSG_NOT_EXPORT);
      stop_on_error(run);
    case export_verdict::no_payments:
      show_message(run, MSG_NO_PAYMENTS);
      show_check_words(run, result.frequent_words);
      stop_on_error(run);
    case export_verdict::read_error:
      break;
  }
  stop_on_export_read_error(run);
}

void use_default_report(run_state& run) {
  run.report_path = k_default_report;
  run.report_name = k_default_report;
  console_print(run, "\r\n\r\nNo output file specified -default '%s' will be used.",
                k_default_report.data());
}

void use_given_report(run_state& run, std::string_view path) {
  run.report_path = path;
  run.report_name = upper_cased(path);
}

void settle_report_name(run_state& run, std::span<const std::string_view> arguments) {
  if (arguments.size() == 2) {
    use_default_report(run);
  } else if (arguments.size() == 3 && is_rate_option(arguments[2])) {
    run.settings.extra_rate = true;
    show_message(run, MSG_EXTRA_RATE);
    use_default_report(run);
  } else if (arguments.size() == 3) {
    use_given_report(run, arguments[2]);
  } else if (is_rate_option(arguments[3])) {
    run.settings.extra_rate = true;
    use_given_report(run, arguments[2]);
    show_message(run, MSG_EXTRA_RATE);
  } else {
    std::string option(arguments[3]);
    console_print(run, "\r\nError: Unknown option '%s'!", option.c_str());
    stop_on_error(run);
  }
}

[[noreturn]] void stop_is_export(run_state& run, const std::string& name) {
  console_print(run, "\r\nError: Output file '%s' is the export source file!", name.c_str());
  stop_on_error(run);
}

[[noreturn]] void stop_report_is_export(run_state& run) {
  stop_is_export(run, run.report_name);
}

void ask_before_overwrite(run_state& run, const std::string& path, const std::string& name) {
  if (!run.sys.files.regular_file_exists(path)) {
    return;
  }
  console_print(run, "\r\nCaution!: File '%s' already exists. Overwrite (y/n)? ", name.c_str());
  std::optional<int> key = run.sys.keyboard.wait_key();
  check_stop_signal(run);
  if (key && *key >= 0x20 && *key <= 0x7e) {
    run.sys.console.write(std::string(1, static_cast<char>(*key)));
  }
  // No key can ever come, or ESC, the key the screen names for stopping: the
  // file is kept, as after "n".
  if (!key || *key == 'n' || *key == 'N' || *key == k_escape) {
    stop_by_user(run);
  }
}

// Never the export or the report, whatever the spelling of the names.
void check_csv_name(run_state& run) {
  if (run.sys.files.is_export(run.csv_path)) {
    stop_is_export(run, run.csv_name);
  }
  if (run.sys.files.same_file(run.csv_path, run.report_path)) {
    console_print(run, "\r\nError: CSV file '%s' is the output report file!", run.csv_name.c_str());
    stop_on_error(run);
  }
}

[[noreturn]] void stop_html_is(run_state& run, const char* other) {
  console_print(run, "\r\nError: HTML file '%s' is the %s file!", run.html_name.c_str(), other);
  stop_on_error(run);
}

// Never the export, the report or the CSV file, whatever the spelling of
// the names.
void check_html_name(run_state& run) {
  if (run.sys.files.is_export(run.html_path)) {
    stop_is_export(run, run.html_name);
  }
  if (run.sys.files.same_file(run.html_path, run.report_path)) {
    stop_html_is(run, "output report");
  }
  if (run.csv_asked && run.sys.files.same_file(run.html_path, run.csv_path)) {
    stop_html_is(run, "CSV");
  }
}

// An output of the run: what it is called on the console, its names and
// the buffer that writes it.
struct output_plan {
  const char* kind;  // "output report file", "CSV file"
  const std::string& path;
  const std::string& name;
  buffered_output& target;
  // A failed write leaves the file as it stood before it (whole rows).
  bool whole_writes = false;
};

[[noreturn]] void stop_is_earlier_output(run_state& run, const output_plan& later,
                                         const output_plan& earlier) {
  std::string kind = later.kind;
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  console_print(run, "\r\nError: %s '%s' is the %s!", kind.c_str(), later.name.c_str(),
                earlier.kind);
  stop_on_error(run);
}

[[noreturn]] void stop_cannot_open(run_state& run, const output_plan& output) {
  console_print(run, "\r\nError: Cannot open %s '%s'", output.kind, output.name.c_str());
  stop_on_error(run);
}

// Every output is opened before any is emptied, so a run that stops for
// one of them leaves every file that existed as it was.
void open_outputs(run_state& run, std::span<const output_plan> outputs) {
  // What the outputs take from memory is had before any file is touched.
  std::vector<std::unique_ptr<output_file>> opened;
  opened.reserve(outputs.size());
  run.outputs.reserve(outputs.size());
  for (const output_plan& output : outputs) {
    output.target.reserve();
  }
  for (const output_plan& output : outputs) {
    report_open_result result = opened.empty() ? run.sys.files.open_report(output.path)
                                               : run.sys.files.open_further_output(output.path);
    // Opening a FIFO waits for its reader, and a stop signal then makes the
    // open fail: that is a stop by the signal, not a file that cannot be
    // opened.
    check_stop_signal(run);
    if (result.status == report_open_status::is_export) {
      stop_is_export(run, output.name);
    }
    if (result.status == report_open_status::is_earlier_output && result.earlier < opened.size()) {
      stop_is_earlier_output(run, output, outputs[result.earlier]);
    }
    if (result.status != report_open_status::opened) {
      stop_cannot_open(run, output);
    }
    opened.push_back(std::move(result.file));
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!opened[i]->empty()) {
      stop_cannot_open(run, outputs[i]);
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].whole_writes) {
      opened[i]->keep_whole_writes();
    }
    outputs[i].target.attach(std::move(opened[i]));
    run.outputs.add(outputs[i].target);
  }
}

}  // namespace

std::string upper_cased(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

void open_report_files(run_state& run, std::span<const std::string_view> given) {
  bool options = false;
  std::vector<std::string_view> arguments = take_options(run, given, options);
  if (!options) {
    answer_sole_requests(run, arguments);
  }
  run.export_path = arguments[1];
  run.export_name = upper_cased(arguments[1]);
  show_banner(run);
  open_export(run);
  check_export(run);
  // A stop signal that came while the export was checked ends the run here,
  // before any report file is asked about, created or emptied.
  check_stop_signal(run);
  settle_report_name(run, arguments);
  if (run.sys.files.is_export(run.report_path)) {
    stop_report_is_export(run);
  }
  bool csv = run.csv_asked;
  bool html = run.html_asked;
  if (csv) {
    check_csv_name(run);
  }
  if (html) {
    check_html_name(run);
  }
  ask_before_overwrite(run, run.report_path, run.report_name);
  if (csv) {
    ask_before_overwrite(run, run.csv_path, run.csv_name);
  }
  if (html) {
    ask_before_overwrite(run, run.html_path, run.html_name);
  }
  std::vector<output_plan> outputs{
      {"output report file", run.report_path, run.report_name, run.report.pages}};
  if (csv) {
    outputs.push_back({"CSV file", run.csv_path, run.csv_name, run.report.csv, true});
  }
  if (html) {
    outputs.push_back({"HTML file", run.html_path, run.html_name, run.html});
    run.html.reserve_figures();
  }
  open_outputs(run, outputs);
  if (csv) {
    run.report.csv.write(k_csv_header);
  }
  if (html) {
    run.html.begin(run.export_path);
    run.report.figures = &run.html;
    run.report.page_rows_wanted.store(true, std::memory_order_relaxed);
    // The page's head, with its notice that it is cut short, is in its file
    // before any other output writes out a block: a write that fails later
    // stops every output, and the page then still says what it is.
    run.outputs.write_out_first(run.html);
  }
}

std::int64_t export_file_length(run_state& run) {
  return static_cast<std::int64_t>(run.export_file->size());
}

}  // namespace tolb

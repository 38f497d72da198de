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

[[noreturn]] void stop_with_usage(run_console& console) {
  show_usage(console);
  stop_quietly(console, k_status_error);
}

// The options before the export: "--csv FILE", "--html FILE", "--mark WORD"
// and "--", which ends them; of two files alike the last stands, the words
// add up. What is left is the command line as it would be without them; an
// option without its value, a word that cannot be a mark, a mark more than
// the run can take, or options with no export after them show the usage
// screen.
std::vector<std::string_view> take_options(run_names& names, payment_marks& marks,
                                           run_console& console,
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
      stop_with_usage(console);
    }
    std::string_view value = rest[at + 1];
    if (csv) {
      names.csv_asked = true;
      names.csv_path = value;
      names.csv_name = upper_cased(value);
    } else if (html) {
      names.html_asked = true;
      names.html_path = value;
      names.html_name = upper_cased(value);
    } else if (!marks.add(value)) {
      stop_with_usage(console);
    }
    at += 2;
  }
  if (!options) {
    return rest;
  }
  if (at == rest.size()) {
    stop_with_usage(console);
  }
  rest.erase(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(at));
  return rest;
}

void answer_sole_requests(run_console& console, std::span<const std::string_view> arguments) {
  if (arguments.size() == 1 || (arguments.size() == 2 && is_help_request(arguments[1]))) {
    show_usage(console);
    stop_quietly(console, k_status_ok);
  }
  if (arguments.size() == 2 && arguments[1] == "--version") {
    show_version(console);
    stop_quietly(console, k_status_ok);
  }
}

void open_export(run_state& run) {
  run.export_file = run.sys.files.open_export(run.names.export_path);
  if (!run.export_file) {
    console_print(run.console, "\r\nError: Cannot open export source file '%s'!",
                  run.names.export_name.c_str());
    stop_on_error(run.console);
  }
  run.export_reader.emplace(*run.export_file);
}

// What the debits' check numbers hold instead of a payment mark, and the
// --mark that the most frequent of them would be.
void show_check_words(console_port& screen, const std::vector<check_word>& words) {
  if (words.empty()) {
    return;
  }
  std::string line = "\r\nCheck numbers in it: ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    line += (i == 0 ? "" : ", ") + words[i].word + ' ' + std::to_string(words[i].count);
  }
  line += " - try --mark " + words.front().word;
  screen.write(line);
}

// The export must be a bank account's register holding electronic
// payments; the stream is left behind its header.
void check_export(export_stream& reader, const payment_marks& marks, tally& counts,
                  run_console& console) {
  export_check_result result = check_export_file(reader, marks);
  count_chars(counts, result.chars_read);
  switch (result.verdict) {
    case export_verdict::bank_export:
      return;
    case export_verdict::not_export:
      show_message(console, MSG_NOT_EXPORT);
      stop_on_error(console);
    case export_verdict::no_payments:
      show_message(console, MSG_NO_PAYMENTS);
      show_check_words(console.screen, result.frequent_words);
      stop_on_error(console);
    case export_verdict::read_error:
      break;
  }
  stop_on_export_read_error(console);
}

void use_default_report(run_names& names, run_console& console) {
  names.report_path = k_default_report;
  names.report_name = k_default_report;
  console_print(console, "\r\n\r\nNo output file specified -default '%s' will be used.",
                k_default_report.data());
}

void use_given_report(run_names& names, std::string_view path) {
  names.report_path = path;
  names.report_name = upper_cased(path);
}

void settle_report_name(run_names& names, bool& extra_rate, run_console& console,
                        std::span<const std::string_view> arguments) {
  if (arguments.size() == 2) {
    use_default_report(names, console);
  } else if (arguments.size() == 3 && is_rate_option(arguments[2])) {
    extra_rate = true;
    show_message(console, MSG_EXTRA_RATE);
    use_default_report(names, console);
  } else if (arguments.size() == 3) {
    use_given_report(names, arguments[2]);
  } else if (is_rate_option(arguments[3])) {
    extra_rate = true;
    use_given_report(names, arguments[2]);
    show_message(console, MSG_EXTRA_RATE);
  } else {
    std::string option(arguments[3]);
    console_print(console, "\r\nError: Unknown option '%s'!", option.c_str());
    stop_on_error(console);
  }
}

[[noreturn]] void stop_is_export(run_console& console, const std::string& name) {
  console_print(console, "\r\nError: Output file '%s' is the export source file!", name.c_str());
  stop_on_error(console);
}

[[noreturn]] void stop_report_is_export(run_console& console) {
  stop_is_export(console, console.names.report_name);
}

void ask_before_overwrite(run_console& console, file_port& files, const std::string& path,
                          const std::string& name) {
  if (!files.regular_file_exists(path)) {
    return;
  }
  console_print(console, "\r\nCaution!: File '%s' already exists. Overwrite (y/n)? ", name.c_str());
  std::optional<int> key = console.keyboard.wait_key();
  check_stop_signal(console);
  if (key && *key >= 0x20 && *key <= 0x7e) {
    console.screen.write(std::string(1, static_cast<char>(*key)));
  }
  // No key can ever come, or ESC, the key the screen names for stopping: the
  // file is kept, as after "n".
  if (!key || *key == 'n' || *key == 'N' || *key == k_escape) {
    stop_by_user(console);
  }
}

// Never the export or the report, whatever the spelling of the names.
void check_csv_name(run_console& console, file_port& files) {
  if (files.is_export(console.names.csv_path)) {
    stop_is_export(console, console.names.csv_name);
  }
  if (files.same_file(console.names.csv_path, console.names.report_path)) {
    console_print(console, "\r\nError: CSV file '%s' is the output report file!",
                  console.names.csv_name.c_str());
    stop_on_error(console);
  }
}

[[noreturn]] void stop_html_is(run_console& console, const char* other) {
  console_print(console, "\r\nError: HTML file '%s' is the %s file!",
                console.names.html_name.c_str(), other);
  stop_on_error(console);
}

// Never the export, the report or the CSV file, whatever the spelling of
// the names.
void check_html_name(run_console& console, file_port& files) {
  if (files.is_export(console.names.html_path)) {
    stop_is_export(console, console.names.html_name);
  }
  if (files.same_file(console.names.html_path, console.names.report_path)) {
    stop_html_is(console, "output report");
  }
  if (console.names.csv_asked && files.same_file(console.names.html_path, console.names.csv_path)) {
    stop_html_is(console, "CSV");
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

[[noreturn]] void stop_is_earlier_output(run_console& console, const output_plan& later,
                                         const output_plan& earlier) {
  std::string kind = later.kind;
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  console_print(console, "\r\nError: %s '%s' is the %s!", kind.c_str(), later.name.c_str(),
                earlier.kind);
  stop_on_error(console);
}

[[noreturn]] void stop_cannot_open(run_console& console, const output_plan& output) {
  console_print(console, "\r\nError: Cannot open %s '%s'", output.kind, output.name.c_str());
  stop_on_error(console);
}

// Every output is opened before any is emptied, so a run that stops for
// one of them leaves every file that existed as it was.
void open_outputs(run_console& console, file_port& files, std::span<const output_plan> outputs) {
  // What the outputs take from memory is had before any file is touched.
  std::vector<std::unique_ptr<output_file>> opened;
  opened.reserve(outputs.size());
  console.outputs.reserve(outputs.size());
  for (const output_plan& output : outputs) {
    output.target.reserve();
  }
  for (const output_plan& output : outputs) {
    report_open_result result =
        opened.empty() ? files.open_report(output.path) : files.open_further_output(output.path);
    // Opening a FIFO waits for its reader, and a stop signal then makes the
    // open fail: that is a stop by the signal, not a file that cannot be
    // opened.
    check_stop_signal(console);
    if (result.status == report_open_status::is_export) {
      stop_is_export(console, output.name);
    }
    if (result.status == report_open_status::is_earlier_output && result.earlier < opened.size()) {
      stop_is_earlier_output(console, output, outputs[result.earlier]);
    }
    if (result.status != report_open_status::opened) {
      stop_cannot_open(console, output);
    }
    opened.push_back(std::move(result.file));
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!opened[i]->empty()) {
      stop_cannot_open(console, outputs[i]);
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].whole_writes) {
      opened[i]->keep_whole_writes();
    }
    outputs[i].target.attach(std::move(opened[i]));
    console.outputs.add(outputs[i].target);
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
  std::vector<std::string_view> arguments =
      take_options(run.names, run.settings.marks, run.console, given, options);
  if (!options) {
    answer_sole_requests(run.console, arguments);
  }
  run.names.export_path = arguments[1];
  run.names.export_name = upper_cased(arguments[1]);
  show_banner(run.console);
  open_export(run);
  check_export(*run.export_reader, run.settings.marks, run.tally, run.console);
  // A stop signal that came while the export was checked ends the run here,
  // before any report file is asked about, created or emptied.
  check_stop_signal(run.console);
  settle_report_name(run.names, run.settings.extra_rate, run.console, arguments);
  if (run.sys.files.is_export(run.names.report_path)) {
    stop_report_is_export(run.console);
  }
  bool csv = run.names.csv_asked;
  bool html = run.names.html_asked;
  if (csv) {
    check_csv_name(run.console, run.sys.files);
  }
  if (html) {
    check_html_name(run.console, run.sys.files);
  }
  ask_before_overwrite(run.console, run.sys.files, run.names.report_path, run.names.report_name);
  if (csv) {
    ask_before_overwrite(run.console, run.sys.files, run.names.csv_path, run.names.csv_name);
  }
  if (html) {
    ask_before_overwrite(run.console, run.sys.files, run.names.html_path, run.names.html_name);
  }
  std::vector<output_plan> outputs{
      {"output report file", run.names.report_path, run.names.report_name, run.report.pages}};
  if (csv) {
    outputs.push_back({"CSV file", run.names.csv_path, run.names.csv_name, run.report.csv, true});
  }
  if (html) {
    outputs.push_back({"HTML file", run.names.html_path, run.names.html_name, run.html});
    run.html.reserve_figures();
  }
  open_outputs(run.console, run.sys.files, outputs);
  if (csv) {
    run.report.csv.write(k_csv_header);
  }
  if (html) {
    run.html.begin(run.names.export_path);
    run.report.figures = &run.html;
    run.report.page_rows_wanted.store(true, std::memory_order_relaxed);
    // The page's head, with its notice that it is cut short, is in its file
    // before any other output writes out a block: a write that fails later
    // stops every output, and the page then still says what it is.
    run.outputs.write_out_first(run.html);
  }
}

std::int64_t export_file_length(input_file& file) {
  return static_cast<std::int64_t>(file.size());
}

}  // namespace tolb

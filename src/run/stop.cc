// SPDX-License-Identifier: MIT
#include "run/messages.h"
#include "run/pipeline.h"

namespace tolb {

// Each stop first settles the outputs: a write that failed before it came
// stops the run as that failure, as in a run that wrote its outputs itself.
void stop_quietly(run_console& console, int status) {
  settle_outputs(console);
  console.stopping = true;
  throw run_stop(status);
}

void stop_on_error(run_console& console) {
  settle_outputs(console);
  console.stopping = true;
  show_message(console, MSG_TERMINATED);
  show_message(console, MSG_GOODBYE);
  throw run_stop(k_status_error);
}

void stop_by_user(run_console& console) {
  settle_outputs(console);
  console.stopping = true;
  show_message(console, MSG_USER_ABORT);
  show_message(console, MSG_GOODBYE);
  throw run_stop(k_status_user_stop);
}

void stop_by_signal(run_console& console, int signal_number) {
  settle_outputs(console);
  console.stopping = true;
  show_message(console, MSG_USER_ABORT);
  show_message(console, MSG_GOODBYE);
  throw run_stop(128 + signal_number);
}

void stop_no_memory(run_console& console) {
  settle_outputs(console);
  console.stopping = true;
  show_message(console, MSG_NO_MEMORY);
  show_message(console, MSG_TERMINATED);
  throw run_stop(k_status_error);
}

void settle_outputs(run_console& console) {
  if (console.stopping) {
    return;
  }
  console.outputs.settle();
  if (const buffered_output* failed = console.outputs.take_failure()) {
    stop_on_failed_write(console, *failed);
  }
}

bool give_back_helpers(run_console& console) {
  bool given = console.helpers != nullptr && console.helpers->give_back();
  return console.outputs.write_alone() || given;
}

void stop_on_export_read_error(run_console& console) {
  console_print(console, "\r\nError: Cannot read export source file '%s'!",
                console.names.export_name.c_str());
  stop_on_error(console);
}

void check_stop_signal(run_console& console) {
  if (int signal_number = console.keyboard.stop_signal(); signal_number != 0) {
    stop_by_signal(console, signal_number);
  }
}

namespace {

// A write that a stop signal cut short is a stop by that signal; any other
// failed write is an error stop with the output's line.
[[noreturn]] void stop_on_write_error(run_console& console, const char* kind,
                                      const std::string& name) {
  check_stop_signal(console);
  console.stopping = true;
  // The page is the one output that says what it is: it is let go with its
  // notice before the others are given up as they stand.
  console.html.let_go_cut_short();
  // Once a write has failed nothing more is written to any output (but the
  // page's notice that it is cut short), so the files hold what they held
  // at the failure, whenever it was noticed.
  console.outputs.discard();
  console_print(console, "\r\nError: Cannot write %s '%s'", kind, name.c_str());
  stop_on_error(console);
}

}  // namespace

void stop_on_csv_write_error(run_console& console) {
  stop_on_write_error(console, "CSV file", console.names.csv_name);
}

void stop_on_html_write_error(run_console& console) {
  stop_on_write_error(console, "HTML file", console.names.html_name);
}

void stop_on_report_write_error(run_console& console) {
  stop_on_write_error(console, "output report file", console.names.report_name);
}

void stop_on_failed_write(run_console& console, const buffered_output& output) {
  if (&output == &console.csv) {
    stop_on_csv_write_error(console);
  }
  if (&output == &console.html) {
    stop_on_html_write_error(console);
  }
  stop_on_report_write_error(console);
}

}  // namespace tolb

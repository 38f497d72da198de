// SPDX-License-Identifier: MIT
#include "run/messages.h"

namespace tolb {

// Each stop first settles the outputs: a write that failed before it came
// stops the run as that failure, as in a run that wrote its outputs itself.
void stop_quietly(run_state& run, int status) {
  settle_outputs(run);
  run.stopping = true;
  throw run_stop(status);
}

void stop_on_error(run_state& run) {
  settle_outputs(run);
  run.stopping = true;
  show_message(run, MSG_TERMINATED);
  show_message(run, MSG_GOODBYE);
  throw run_stop(k_status_error);
}

void stop_by_user(run_state& run) {
  settle_outputs(run);
  run.stopping = true;
  show_message(run, MSG_USER_ABORT);
  show_message(run, MSG_GOODBYE);
  throw run_stop(k_status_user_stop);
}

void stop_by_signal(run_state& run, int signal_number) {
  settle_outputs(run);
  run.stopping = true;
  show_message(run, MSG_USER_ABORT);
  show_message(run, MSG_GOODBYE);
  throw run_stop(128 + signal_number);
}

void stop_no_memory(run_state& run) {
  settle_outputs(run);
  run.stopping = true;
  show_message(run, MSG_NO_MEMORY);
  show_message(run, MSG_TERMINATED);
  throw run_stop(k_status_error);
}

void settle_outputs(run_state& run) {
  if (run.stopping) {
    return;
  }
  run.outputs.settle();
  if (const buffered_output* failed = run.outputs.take_failure()) {
    stop_on_failed_write(run, *failed);
  }
}

void stop_on_latched_failure(run_state& run) {
  if (run.outputs.failure_pending()) {
    settle_outputs(run);
  }
}

bool give_back_helpers(run_state& run) {
  bool given = run.helpers != nullptr && run.helpers->give_back();
  return run.outputs.write_alone() || given;
}

void stop_on_export_read_error(run_state& run) {
  console_print(run, "\r\nError: Cannot read export source file '%s'!", run.export_name.c_str());
  stop_on_error(run);
}

void check_stop_signal(run_state& run) {
  if (int signal_number = run.sys.keyboard.stop_signal(); signal_number != 0) {
    stop_by_signal(run, signal_number);
  }
}

namespace {

// A write that a stop signal cut short is a stop by that signal; any other
// failed write is an error stop with the output's line.
[[noreturn]] void stop_on_write_error(run_state& run, const char* kind, const std::string& name) {
  check_stop_signal(run);
  run.stopping = true;
  // The page is the one output that says what it is: it is let go with its
  // notice before the others are given up as they stand.
  run.html.let_go_cut_short();
  // Once a write has failed nothing more is written to any output (but the
  // page's notice that it is cut short), so the files hold what they held
  // at the failure, whenever it was noticed.
  run.outputs.discard();
  console_print(run, "\r\nError: Cannot write %s '%s'", kind, name.c_str());
  stop_on_error(run);
}

}  // namespace

void stop_on_csv_write_error(run_state& run) {
  stop_on_write_error(run, "CSV file", run.csv_name);
}

void stop_on_html_write_error(run_state& run) {
  stop_on_write_error(run, "HTML file", run.html_name);
}

void stop_on_report_write_error(run_state& run) {
  stop_on_write_error(run, "output report file", run.report_name);
}

void stop_on_failed_write(run_state& run, const buffered_output& output) {
  if (&output == &run.report.csv) {
    stop_on_csv_write_error(run);
  }
  if (&output == &run.html) {
    stop_on_html_write_error(run);
  }
  stop_on_report_write_error(run);
}

}  // namespace tolb

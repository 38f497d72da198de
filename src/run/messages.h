// SPDX-License-Identifier: MIT
// The catalogue of fixed console lines, and the ways a run stops.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "run/run_console.h"
#include "tolb/buffered_output.h"

namespace tolb {

enum message_code {
  MSG_GOODBYE,
  MSG_USER_ABORT,
  MSG_TERMINATED,
  MSG_OUTPUT_NAME,
  MSG_NOT_EXPORT,
  MSG_NO_PAYMENTS,
  MSG_NO_MEMORY,
  MSG_RATES_STALE,
  MSG_EXTRA_RATE,
};

inline constexpr std::string_view k_program_name = "Tolb";

// Exit statuses.
inline constexpr int k_status_ok = 0;
inline constexpr int k_status_error = 1;
inline constexpr int k_status_user_stop = 2;

// Writes the lines of `code` on the console; an unknown code writes nothing.
void show_message(run_console& console, int code);

// Formats like printf and writes the result on the console.
void console_print(run_console& console, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Thrown to end a run from deep inside; the entry catches it and returns the
// status. The stop's console lines have been written by then.
class run_stop : public std::exception {
 public:
  explicit run_stop(int status) : m_status(status) {}
  int status() const { return m_status; }
  const char* what() const noexcept override { return "run stopped"; }

 private:
  int m_status;
};

// Ends the run without further lines (usage screen, version).
[[noreturn]] void stop_quietly(run_console& console, int status);
// Error stop: the error lines already written, then MSG_TERMINATED and
// MSG_GOODBYE, status 1.
[[noreturn]] void stop_on_error(run_console& console);
// Stop by the user (ESC, overwrite refused): MSG_USER_ABORT, MSG_GOODBYE.
[[noreturn]] void stop_by_user(run_console& console);
// Stop by SIGINT, SIGTERM or SIGHUP: the lines of a user stop, status
// 128 + signal.
[[noreturn]] void stop_by_signal(run_console& console, int signal_number);
// Memory failure: MSG_NO_MEMORY, MSG_TERMINATED, no farewell, status 1.
[[noreturn]] void stop_no_memory(run_console& console);
// Gives back all that the run's helpers hold beyond what the run alone would
// (the scan's workers and their blocks, the outputs' writer), so that an
// allocation that failed can be tried once more; false when there was
// nothing to give.
bool give_back_helpers(run_console& console);
// A read of the export failed: its error line, then an error stop.
[[noreturn]] void stop_on_export_read_error(run_console& console);
// Ends the run when a stop signal has arrived; returns otherwise.
void check_stop_signal(run_console& console);
// Waits until what the outputs wrote out has reached their files, and stops
// the run when a write of theirs failed (then or before, latched): called
// before anything the console shows, so that a failure is told where the
// run alone would tell it.
void settle_outputs(run_console& console);
// The error stop of the output whose write failed.
[[noreturn]] void stop_on_failed_write(run_console& console, const buffered_output& output);
// The report could not be written: its error line, then an error stop.
[[noreturn]] void stop_on_report_write_error(run_console& console);
// The CSV file could not be written: its error line, then an error stop.
[[noreturn]] void stop_on_csv_write_error(run_console& console);
// The web page could not be written: its error line, then an error stop.
[[noreturn]] void stop_on_html_write_error(run_console& console);

}  // namespace tolb

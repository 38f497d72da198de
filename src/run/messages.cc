// SPDX-License-Identifier: MIT
#include "run/messages.h"

#include <cstdarg>
#include <cstdio>

namespace tolb {

// Puts the run's text on the console, waiting first for the outputs to settle, so that a failed
// write ends the run before new text appears. Fixed lines go straight to the screen; those with a
// name in them pass through the formatter, which settles once more. It formats on the stack and
// turns to the heap only for longer text.
void console_print(run_console& console, const char* format, ...) {
  settle_outputs(console);
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting pass uses up args, so a second pass needs this copy.
  va_copy(again, args);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // The length leaves out the closing NUL: 511 characters fit, 512 take the heap path. A negative
  // length writes nothing.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    console.screen.write({small, static_cast<std::size_t>(length)});
  } else if (length >= 0) {
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    large.pop_back();
    console.screen.write(large);
  }
  va_end(again);
}

void show_message(run_console& console, int code) {
  settle_outputs(console);
  console_port& screen = console.screen;
  switch (code) {
    case MSG_GOODBYE:
      // The %s needs a closing NUL, which a string_view does not promise; this one views a
      // literal.
      console_print(console, "\r\n\r\nGoodbye from %s\r\n", k_program_name.data());
      break;
    case MSG_USER_ABORT:
      screen.write("\r\n\r\nProgram terminated by user.");
      break;
    case MSG_TERMINATED:
      screen.write("\r\n\r\nProgram terminated!");
      break;
    case MSG_OUTPUT_NAME:
      console_print(console, "\r\n\r\nOutput ==> %s", console.names.report_name.c_str());
      break;
    case MSG_NOT_EXPORT:
      screen.write("\r\nError: Not an 'Export' file!");
      screen.write("\r\n       - or -");
      screen.write("\r\n       Export data not from account of type 'bank'!");
      break;
    case MSG_NO_PAYMENTS:
      screen.write("\r\nError: No electronic payments found!");
      screen.write("\r\n       - or -");
      screen.write("\r\n       Data exported from incorrect account!");
      break;
    case MSG_NO_MEMORY:
      screen.write("\r\nError: Memory allocation failure!");
      break;
    case MSG_RATES_STALE:
      console_print(console, "\r\nCaution: Fee rates used in %s may now be out of date.",
                    k_program_name.data());
      console_print(console, "\r\n         Check for a more current version of %s.",
                    k_program_name.data());
      break;
    case MSG_EXTRA_RATE:
      screen.write("\r\nCheckFree 'Extra' rate in effect!");
      break;
    default:
      break;
  }
}

}  // namespace tolb

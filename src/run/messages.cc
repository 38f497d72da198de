// SPDX-License-Identifier: MIT
#include "run/messages.h"

#include <cstdarg>
#include <cstdio>

namespace tolb {

void console_print(run_state& run, const char* format, ...) {
  settle_outputs(run);
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[512];
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    run.sys.console.write({small, static_cast<std::size_t>(length)});
  } else if (length >= 0) {
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    large.pop_back();
    run.sys.console.write(large);
  }
  va_end(again);
}

void show_message(run_state& run, int code) {
  settle_outputs(run);
  console_port& console = run.sys.console;
  switch (code) {
    case MSG_GOODBYE:
      console_print(run, "\r\n\r\nGoodbye from %s\r\n", k_program_name.data());
      break;
    case MSG_USER_ABORT:
      console.write("\r\n\r\nProgram terminated by user.");
      break;
    case MSG_TERMINATED:
      console.write("\r\n\r\nProgram terminated!");
      break;
    case MSG_OUTPUT_NAME:
      console_print(run, "\r\n\r\nOutput ==> %s", run.report_name.c_str());
      break;
    case MSG_NOT_EXPORT:
      console.write("\r\nError: Not an 'Export' file!");
      console.write("\r\n       - or -");
      console.write("\r\n       Export data not from account of type 'bank'!");
      break;
    case MSG_NO_PAYMENTS:
      console.write("\r\nError: No electronic payments found!");
      console.write("\r\n       - or -");
      console.write("\r\n       Data exported from incorrect account!");
      break;
    case MSG_NO_MEMORY:
      console.write("\r\nError: Memory allocation failure!");
      break;
    case MSG_RATES_STALE:
      console_print(run, "\r\nCaution: Fee rates used in %s may now be out of date.",
                    k_program_name.data());
      console_print(run, "\r\n         Check for a more current version of %s.",
                    k_program_name.data());
      break;
    case MSG_EXTRA_RATE:
      console.write("\r\nCheckFree 'Extra' rate in effect!");
      break;
    default:
      break;
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "run/main.h"

#include <new>

#include "run/command_line.h"
#include "run/messages.h"
#include "run/scan.h"
#include "tolb/analysis.h"
#include "tolb/dates.h"

namespace tolb {
namespace {

void run_stages(run_state& run, std::span<const std::string_view> arguments) {
  open_report_files(run, arguments);
  scan_export(run);
  check_stop_signal(run.console);
  run.export_reader.reset();
  run.export_file.reset();
  // Each output is closed behind what all of them wrote before: a write
  // that failed earlier stops the run as that failure.
  settle_outputs(run.console);
  if (!run.report.pages.close()) {
    stop_on_report_write_error(run.console);
  }
  settle_outputs(run.console);
  if (!run.report.csv.close()) {
    stop_on_csv_write_error(run.console);
  }
  settle_outputs(run.console);
  if (!run.html.close()) {
    stop_on_html_write_error(run.console);
  }
  free_payees(run.ledger);
  if (fee_rates_stale(run.report.pages)) {
    show_message(run.console, MSG_RATES_STALE);
  }
  show_message(run.console, MSG_OUTPUT_NAME);
  show_message(run.console, MSG_GOODBYE);
}

}  // namespace

int main(platform& services, std::span<const std::string_view> arguments) {
  try {
    run_state run(services);
    try {
      run_stages(run, arguments);
    } catch (const std::bad_alloc&) {
      // Any allocation the run makes ends as the ledger's does.
      stop_no_memory(run.console);
    }
    return k_status_ok;
  } catch (const run_stop& stop) {
    return stop.status();
  } catch (const std::bad_alloc&) {
    // Not even the run could be had, nor the text of a message.
    services.console.write("\r\nError: Memory allocation failure!\r\n\r\nProgram terminated!");
    return k_status_error;
  }
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The run as the analysis sees it, for tests of the analysis alone: it
// calls the analysis as the run does and counts what the analysis came
// back for; every key test passes, the helpers give nothing back, and the
// memory stop throws as the run's does.
#pragma once

#include <string>
#include <vector>

#include "run/messages.h"
#include "tolb/analysis.h"
#include "tolb/payee_list.h"
#include "tolb/record_apply.h"

namespace tolb::testing {

struct fake_run_loop {
  int progress_shown = 0;
  std::vector<std::string> end_marks;

  void apply(analysis_state& state, const record_book& book) {
    book_place place;
    line_budget budget;
    for (;;) {
      book_return back = apply_record_book(state, book, place, budget);
      switch (back.event) {
        case book_event::done:
        case book_event::output_failed:
          return;
        case book_event::key_test_due:
          break;
        case book_event::progress_due:
          ++progress_shown;
          break;
        case book_event::payee_memory:
          place.memory_given = false;
          break;
        case book_event::no_memory:
          throw run_stop(k_status_error);
      }
    }
  }
  // Ends the record just read, as the run does after its lines.
  void end_record(analysis_state& state) {
    lone_record_book lone(state.ledger.key(), state.report.csv.is_open());
    apply(state, lone.make(state, state.record.fields()));
    state.record.reset();
  }
  // The end of the data, as the run finishes it.
  void finish(analysis_state& state) {
    close_last_month(state.tally, state.report, state.settings.extra_rate);
    end_marks.emplace_back("-Done!");
    begin_summary(state.tally, state.report, state.settings);
    payee_list listing;
    if (!listing.memory_allowed(state.ledger, state.sys.memory) ||
        !listing.take_rooms(state.ledger, state.sys)) {
      throw run_stop(k_status_error);
    }
    listing.write(state.ledger, state.tally.totals, state.report);
    end_summary(state.tally, state.report);
  }
};

}  // namespace tolb::testing

// SPDX-License-Identifier: MIT
#include "run/scan.h"

#include <algorithm>
#include <cstdio>

#include "run/command_line.h"
#include "run/messages.h"
#include "run/pipeline.h"
#include "run/progress.h"
#include "run/region_scan.h"
#include "tolb/amount_text.h"
#include "tolb/analysis.h"
#include "tolb/payee_list.h"
#include "tolb/record_apply.h"
#include "tolb/record_book.h"
#include "tolb/record_lines.h"
#include "tolb/report_printer.h"
#include "tolb/thread_policy.h"

namespace tolb {
namespace {

// Stops the run when a write failed and was latched, without waiting on
// the outputs: for the run's other steps between console lines.
void stop_on_latched_failure(run_console& console) {
  if (console.outputs.failure_pending()) {
    settle_outputs(console);
  }
}

// Rewrites the progress figure on the console. A new figure may reach the
// screen: what the outputs wrote before it must have reached their files.
// The loop settles them itself; the stop's own settling is wanted only for
// a write that failed.
void show_progress(run_console& console, const run_totals& totals) {
  char figure[k_progress_figure_room];
  std::string_view shown = put_progress_figure(figure, totals);
  if (shown != console.progress_figure.view()) {
    console.outputs.settle();
    stop_on_latched_failure(console);
    console.progress_figure.assign(shown);
  }
  console.screen.show_progress_figure(shown);
}

// One key at most is taken per line; ESC stops the run, other keys are
// dropped. The budget is the lines that the keyboard said need no test, so
// that the common line costs a decrement rather than a call through the
// interface.
void take_key(run_console& console, line_budget& budget) {
  if (budget.left > 0) {
    --budget.left;
    return;
  }
  keyboard_port& keyboard = console.keyboard;
  if (!keyboard.key_pressed()) {
    budget.left = keyboard.quiet_lines();
    return;
  }
  check_stop_signal(console);
  if (keyboard.read_key() == k_escape) {
    stop_by_user(console);
  }
}

// Spends the line budget on `lines` export lines in a row, testing for a
// key where it runs out as the scan would line by line: one key at most
// per line, ESC stops the run; where no key was pressed the keyboard
// renews the budget.
void spend_line_budget(run_console& console, line_budget& budget, std::uint32_t lines) {
  while (lines > 0) {
    if (budget.left >= lines) {
      budget.left -= lines;
      return;
    }
    lines -= budget.left;
    budget.left = 0;
    take_key(console, budget);
    --lines;
  }
}

// The book applied from its start, the run doing between the analysis's
// calls what they came back for.
void apply_book(analysis_state& analysis, run_console& console, const record_book& book,
                line_budget& budget) {
  book_place place;
  for (;;) {
    book_return back = apply_record_book(analysis, book, place, budget);
    // A write latched as failed on the way stops the run before anything
    // else it comes back for.
    stop_on_latched_failure(console);
    switch (back.event) {
      case book_event::done:
      case book_event::output_failed:
        return;
      case book_event::key_test_due:
        spend_line_budget(console, budget, back.lines);
        break;
      case book_event::progress_due:
        show_progress(console, analysis.tally.totals);
        break;
      case book_event::payee_memory:
        place.memory_given = give_back_helpers(console);
        break;
      case book_event::no_memory:
        stop_no_memory(console);
    }
  }
}

// The run's own side of the line actions: the dates and amounts go straight
// into the tally, and a finished record is applied at once, its lines tested
// for a key and counted first, as a book's records are.
struct run_sink {
  analysis_state& analysis;
  run_console& console;
  line_budget& budget;
  lone_record_book lone;

  void date_line(std::string_view date) { take_date(analysis.tally, date); }
  void amount_line(bool debit, float amount) { count_amount(analysis.tally, debit, amount); }
  bool record_end(const qif_record&, std::uint32_t lines, std::uint32_t chars);
  void fresh_record(qif_record& record) { record.reset(); }
};

void start_scan(run_state& run) {
  run.record = qif_record{};
  set_input_length(run.tally, export_file_length(*run.export_file));
  count_lines(run.report.pages, 0);
  console_print(run.console, "\r\n\r\n%s", "<Press ESC to Abort>");
  settle_outputs(run.console);
  run.sys.console.begin_progress_line("\r\nProcessing " + run.names.export_name + " ");
}

bool run_sink::record_end(const qif_record&, std::uint32_t lines, std::uint32_t chars) {
  spend_line_budget(console, budget, lines);
  count_chars(analysis.tally, chars);
  apply_book(analysis, console, lone.make(analysis, analysis.record.fields()), budget);
  return true;
}

// The records of a region taken apart ahead, applied as their lines would
// have been read, then the region's amounts and dates. Those are wanted only
// by the summary, which a stop in between never reaches.
void apply_region(analysis_state& analysis, run_console& console, const export_region& region,
                  line_budget& budget) {
  apply_book(analysis, console, region.book, budget);
  add_region_amounts(analysis.tally, region.amounts, region.amount_count);
  if (region.has_date) {
    take_date(analysis.tally, region.first_date);
    take_date(analysis.tally, region.last_date);
  }
}

// The blocks of the scan, read and taken apart by the pipeline (by its
// workers ahead, or by the run); the workers end with it.
class pipeline_scope {
 public:
  pipeline_scope(run_state& run, unsigned workers) : m_console(run.console) {
    book_settings book{run.settings.extra_rate, run.ledger.key(), run.report.csv.is_open(),
                       run.settings.marks, &run.report.page_rows_wanted};
    std::uint64_t offset = run.export_reader->file_position();
    m_pipeline =
        start_pipeline(*run.export_file, offset, run.sys.memory, run.sys.threads, workers, book);
    if (!m_pipeline && give_back_helpers(run.console)) {
      m_pipeline =
          start_pipeline(*run.export_file, offset, run.sys.memory, run.sys.threads, 0, book);
    }
    // The one slot the run alone holds is taken before any payee, and the
    // run does not go on without it: under a limit a little too low for it
    // the payees would have its room, and a larger limit would stop sooner.
    if (!m_pipeline) {
      stop_no_memory(run.console);
    }
    run.console.helpers = m_pipeline.get();
  }
  ~pipeline_scope() { m_console.helpers = nullptr; }
  pipeline_scope(const pipeline_scope&) = delete;
  pipeline_scope& operator=(const pipeline_scope&) = delete;

  block_source& source() { return *m_pipeline; }

 private:
  run_console& m_console;
  std::unique_ptr<block_pipeline> m_pipeline;
};

static_assert(thread_policy::k_least_export_for_workers == 16 * export_stream::block_size);

unsigned workers_for(const run_totals& totals, const platform& sys) {
  auto length = static_cast<std::uint64_t>(std::max<std::int64_t>(totals.input_length, 0));
  return thread_policy::workers_for_export(length, sys.least_export_for_workers, sys.scan_workers);
}

// The run's own part of the road: the pieces of the stretch the cutter
// stands in, through the run's builder. False when the data ended.
bool take_pieces(line_cutter& cutter, record_builder<qif_record>& builder, run_sink& sink) {
  std::string_view piece;
  for (;;) {
    switch (cutter.next(piece)) {
      case line_cutter::cut::more:
        return true;
      case line_cutter::cut::end:
        return false;
      case line_cutter::cut::piece:
        break;
    }
    if (builder.take(sink, piece) == record_step::data_end) {
      return false;
    }
  }
}

// The record left unfinished where the data ends: its lines were read, so
// they are tested for a key and counted.
void end_unfinished(run_sink& sink, const record_builder<qif_record>& builder) {
  spend_line_budget(sink.console, sink.budget, builder.counts().lines);
  count_chars(sink.analysis.tally, builder.counts().chars);
}

// The records after the header up to the end of the data, block by block:
// the run continues the record carried over through the block's head, up
// to where the block was taken apart ahead, applies what was taken apart,
// takes over the record left unfinished at its end, and takes apart itself
// whatever was not.
void scan_records(run_state& run) {
  pipeline_scope blocks(run, workers_for(run.tally.totals, run.sys));
  block_source& source = blocks.source();
  line_budget budget;
  run_sink sink{run, run.console, budget,
                lone_record_book(run.ledger.key(), run.report.csv.is_open())};
  record_builder<qif_record> builder(run.record);
  line_cutter cutter;
  for (;;) {
    export_block block = source.next_block();
    if (block.size == 0) {
      std::string_view piece;
      bool bang = cutter.rest(piece) && builder.take(sink, piece) == record_step::data_end;
      end_unfinished(sink, builder);
      if (block.failed && !bang) {
        stop_on_export_read_error(run.console);
      }
      return;
    }
    const export_region* region = block.region;
    cutter.enter(block.data, region != nullptr ? region->start : block.size);
    if (!take_pieces(cutter, builder, sink)) {
      end_unfinished(sink, builder);
      return;
    }
    if (region == nullptr) {
      continue;
    }
    apply_region(run, run.console, *region, budget);
    if (region->complete) {
      const record_carry& tail = *region->tail;
      run.record = tail.record;
      builder.resume(tail.counts);
      cutter = tail.cutter;
      if (region->data_ended) {
        end_unfinished(sink, builder);
        return;
      }
      continue;
    }
    // The room of the region ran out: the rest of the block from the fresh
    // record behind its last one.
    cutter.enter(block.data, block.size, region->end);
    if (!take_pieces(cutter, builder, sink)) {
      end_unfinished(sink, builder);
      return;
    }
  }
}

}  // namespace

void scan_export(run_state& run) {
  start_scan(run);
  scan_records(run);
  finish_totals(run, run.console);
}

void finish_totals(analysis_state& analysis, run_console& console) {
  close_last_month(analysis.tally, analysis.report, analysis.settings.extra_rate);
  // What the outputs wrote before the end text must have reached their files.
  settle_outputs(console);
  console.screen.show_end_text("-Done!");
  begin_summary(analysis.tally, analysis.report, analysis.settings);
  payee_list listing;
  if (!listing.memory_allowed(analysis.ledger, analysis.sys.memory)) {
    stop_no_memory(console);
  }
  // What the helpers hold may make the difference: the rooms are tried
  // once more once they have given it back.
  if (!listing.take_rooms(analysis.ledger, analysis.sys)) {
    stop_on_latched_failure(console);
    if (!give_back_helpers(console) || !listing.take_rooms(analysis.ledger, analysis.sys)) {
      stop_no_memory(console);
    }
  }
  listing.write(analysis.ledger, analysis.tally.totals, analysis.report);
  end_summary(analysis.tally, analysis.report);
}

}  // namespace tolb

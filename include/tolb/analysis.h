// SPDX-License-Identifier: MIT
// The analysis: its state over a run with the outputs it writes to, the end
// of a record the run reads itself, the word tests of a record's address,
// the monthly subtotal blocks and their fees, the payees counted, listed and
// let go, and the end of the data with the run totals and the usage notes.
// The record books and their classes are in record_book.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "tolb/csv_file.h"
#include "tolb/fixed_text.h"
#include "tolb/payee_ledger.h"
#include "tolb/payment_marks.h"
#include "tolb/platform.h"
#include "tolb/record_fields.h"
#include "tolb/report_figures.h"
#include "tolb/report_pages.h"
#include "tolb/report_rows.h"
#include "tolb/tally.h"

namespace tolb {

// The choices a run is made with: the fee plan and the words given with
// --mark.
struct analysis_settings {
  bool extra_rate = false;
  payment_marks marks;
};

// What the analysis writes to: the report's pages, the CSV file, and where
// the report's figures go besides the report (the page, once it is open).
struct report_outputs {
  report_pages pages;
  csv_file csv;
  report_figures* figures = nullptr;
  // Whether the page still wants detail rows; read by the helpers as they
  // make their books.
  std::atomic<bool> page_rows_wanted{false};
};

// What the analysis keeps over a run, and the outputs it writes to: made
// once by the run, which opens the outputs. Its routines take the parts
// they use.
struct analysis_state {
  explicit analysis_state(platform& services);
  analysis_state(const analysis_state&) = delete;
  analysis_state& operator=(const analysis_state&) = delete;

  // For memory, and the helper threads of the listing.
  platform& sys;

  analysis_settings settings;
  report_outputs report;
  tolb::tally tally;
  qif_record record;
  payee_ledger ledger;
};

// True when the text looks like transmission data: at least 20 characters
// with at least two "/" and two "-".
bool looks_like_xmit_data(std::string_view text);

// The text behind its first word and the white space after it.
std::string_view rest_after_first_word(std::string_view text);

// The subtotal block of one month, with its estimated service fee.
void print_month_total(report_pages& pages, report_figures* figures, bool extra_rate,
                       std::string_view label, float total, std::int64_t count);
// Writes a block made already (put_month_block of month_block_of), as
// print_month_total would.
void write_month_total(report_pages& pages, std::string_view block);
// Hands a month's subtotal just written on to the run's other outputs.
void hand_on_month_total(report_figures* figures, bool extra_rate, std::string_view label,
                         float total, std::int64_t count);
// The service fee of a month of `count` payments, and the cost per payment.
struct month_fee {
  float fee = 0.0f;
  float cost_per_payment = 0.0f;
};
month_fee monthly_fee(std::int64_t count, bool extra_rate);
// The subtotal block of a month of `count` payments adding up to `total`.
month_block month_block_of(std::string_view label, float total, std::int64_t count,
                           bool extra_rate);

// How the count of a payment to its payee went; nothing is counted but
// when it was.
enum class payee_outcome : std::uint8_t {
  counted,
  // A new payee found no memory where memory was allowed it: once the
  // run's helpers have given back what they hold, count_payee_again tries
  // once more.
  wants_memory,
  // No memory was allowed it.
  refused,
};
// Counts one payment to `payee`, whose hash under the ledger's key is made
// already.
payee_outcome count_payee(payee_ledger& ledger, memory_port& memory, std::string_view payee,
                          std::uint64_t hash, float amount);
// The same for a payee the ledger has not (count_known was false): its
// node is made, then counted.
payee_outcome count_new_payee(payee_ledger& ledger, memory_port& memory, std::string_view payee,
                              std::uint64_t hash, float amount);
// The new payee of payee_outcome::wants_memory once more; false when it
// found no memory again.
bool count_payee_again(payee_ledger& ledger, std::string_view payee, std::uint64_t hash,
                       float amount);
// Releases every node of the ledger.
void free_payees(payee_ledger& ledger);

// The end of the data, in the steps between which the run shows its end
// mark and gives memory: the last month's block; then the summary pages
// with their figures, the sorted payee listing (payee_list.h), and the
// usage notes.
void close_last_month(tally& counts, report_outputs& report, bool extra_rate);
void begin_summary(tally& counts, report_outputs& report, const analysis_settings& settings);
// The usage notes, and the other outputs told that the report is whole.
void end_summary(const tally& counts, report_outputs& report);
// True when the fee rates built into the report are a year older than the
// date of the run, and the console says they may be out of date.
bool fee_rates_stale(const report_pages& pages);
// The closing statistics; ends the report with a form feed.
void print_usage_notes(const tally& counts, report_outputs& report);

}  // namespace tolb

// SPDX-License-Identifier: MIT
// The state of one run, owned by one object that the entry creates: the
// names, the open files, the counts and sums, the record being read, the page
// state and the payee ledger.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolb/csv_file.h"
#include "tolb/export_stream.h"
#include "tolb/fixed_text.h"
#include "tolb/html_page.h"
#include "tolb/payee_ledger.h"
#include "tolb/payment_marks.h"
#include "tolb/platform.h"
#include "tolb/record_fields.h"
#include "tolb/report_pages.h"

namespace tolb {

// Every count and sum of one run. Counts that grow with the input are 64-bit;
// amounts are single precision, as positive dollars.
struct run_totals {
  std::int64_t records_scanned = 0;
  std::int64_t chars_read = 0;
  std::int64_t input_length = 0;
  std::int64_t credit_count = 0;
  float credit_total = 0.0f;
  std::int64_t debit_count = 0;
  float debit_total = 0.0f;
  std::int64_t sent_count = 0;
  float sent_total = 0.0f;
  std::int64_t pending_count = 0;
  float pending_total = 0.0f;
  std::int64_t month_count = 0;
  float month_total = 0.0f;
  fixed_text<15> month_label;
  float elec_largest = 0.0f;
  float elec_smallest = 1000000.0f;
  std::int64_t lead_sum = 0;
  std::int64_t lead_count = 0;
  std::int16_t lead_min = 10000;
  std::int16_t lead_max = 0;
  std::int64_t stopped_count = 0;
  std::int64_t elec_count = 0;
  float elec_total = 0.0f;
  float elec_share = 0.0f;
  float elec_average = 0.0f;
  std::int64_t lead_average = 0;
};

// The captured fields of the transaction being read, each a copy cut to
// its size.
struct qif_record : record_of<fixed_text> {
  std::int64_t address_lines = 0;

  qif_record() { start_fields(*this); }
  // Back to the values every record starts from, the amount included.
  void reset();
  record_fields fields() const { return fields_of(*this); }
};

// What the run's helpers hold that the run alone would not: asked for when
// memory runs out, so that a run with helpers stops for want of memory
// exactly where one without them would.
class memory_holder {
 public:
  virtual ~memory_holder() = default;
  // Gives back all that the run alone would not hold; false when there was
  // nothing to give.
  virtual bool give_back() = 0;
};

struct run_state {
  explicit run_state(platform& services) : sys(services) { pages.clock = &services.clock; }
  run_state(const run_state&) = delete;
  run_state& operator=(const run_state&) = delete;

  platform& sys;

  // The paths as typed (opened as such) and as the console shows them.
  std::string export_path;
  std::string export_name;
  std::string report_path;
  std::string report_name;
  // The CSV file of the payments, when one was asked for.
  bool csv_asked = false;
  std::string csv_path;
  std::string csv_name;
  // The web page of the report, when one was asked for.
  std::string html_path;
  std::string html_name;
  bool html_asked = false;
  bool extra_rate = false;
  // The words given with --mark.
  payment_marks marks;

  std::unique_ptr<input_file> export_file;
  std::optional<export_stream> export_reader;
  std::uint64_t header_position = 0;

  report_pages pages;
  csv_file csv;
  html_page html;
  // Where the report's figures go besides the report: the page, once it is
  // open.
  report_figures* figures = nullptr;
  // Whether the page still wants detail rows; read by the helpers as they
  // make their books.
  std::atomic<bool> page_rows_wanted{false};
  // Whether the books hold the CSV rows of their payments: for the CSV
  // file, and for the page's detail lines.
  bool wants_csv_rows() const {
    return csv.is_open() || page_rows_wanted.load(std::memory_order_relaxed);
  }
  // The outputs opened, in the order of opening.
  std::vector<buffered_output*> outputs;
  run_totals totals;
  qif_record record;

  // Report period, as the date lines gave it.
  fixed_text<14> first_date;
  fixed_text<14> last_date;
  bool first_date_taken = false;
  // The progress figure last handed to the console.
  fixed_text<15> progress_figure;

  // The date of the record before, for the month change, and its
  // packed_month_key.
  fixed_text<15> previous_date;
  std::uint64_t previous_month_key = 0;

  payee_ledger ledger;
  // The helpers of the scan, while there are some.
  memory_holder* helpers = nullptr;

  // Set once a stop is under way, so that later failures stay silent.
  bool stopping = false;
};

}  // namespace tolb

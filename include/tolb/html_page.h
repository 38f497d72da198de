// SPDX-License-Identifier: MIT
// The report as one self-contained web page. Its head goes out when the
// file is opened; the rest is made once the data has ended, from the
// figures the report's lines were made of, and the listing is streamed as
// it is written. Months and detail rows are kept up to a cap, so that its
// memory is bounded whatever the export. A page that is cut short shows so
// at its top: only its last element, written after the usage notes, takes
// that notice away.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolb/buffered_output.h"
#include "tolb/html_charts.h"
#include "tolb/report_figures.h"

namespace tolb {

// The page keeps at most this many detail rows, and months (a century);
// the report and the CSV file have them all.
inline constexpr std::uint32_t k_page_detail_rows = 10000;
inline constexpr std::size_t k_page_months = 1200;
// The room the kept rows' text may take, had before the scan, so that the
// page never asks for memory while the export is read: a run stops for
// memory where it would without the page's growth, whatever the workers
// and however the rows come in. Ten thousand rows of 400 bytes; rows
// beyond it are left out as those beyond the cap are.
inline constexpr std::size_t k_page_detail_bytes = std::size_t{4000} << 10;
// Lead times of 0 up to this many days less one get a bar each; the last
// bar gathers the longer ones.
inline constexpr std::size_t k_lead_bars = 15;

class html_page : public buffered_output, public report_figures {
 public:
  // Writes the page's head, titled with the export's name, once the file
  // is attached (see buffered_output::attach).
  void begin(std::string_view export_name);
  // Has the room for the months and the rows ahead of the scan; throws
  // std::bad_alloc when there is none.
  void reserve_figures();
  // Takes the opened file and begins the page.
  void attach(std::unique_ptr<output_file> file, std::function<void()> on_failure,
              std::string_view export_name) {
    buffered_output::attach(std::move(file), std::move(on_failure));
    begin(export_name);
  }

  void month(std::string_view label, float total, std::int64_t count, float fee,
             float cost_per_payment) override;
  void lead_time(std::int16_t days) override;
  bool detail_rows(std::string_view text, std::uint32_t rows) override;
  void begin_listing(const run_totals& totals, const report_period& period) override;
  void payee(std::string_view name, std::int64_t pymts, float amount) override;
  void end_listing(std::int64_t payees, std::int64_t payments, float total) override;
  void usage_notes(const run_totals& totals, long double dollar_share,
                   float stopped_share) override;
  void finish() override;

  // The lead-time bars the chart shows, for the figures held now.
  std::vector<lead_bar> lead_bars() const;

 private:
  // Writes the template on from where it stands, filling each slot, up to
  // and past the slot named `stop` (to its end when there is none).
  void advance_to(std::string_view stop);
  void fill(std::string_view slot);
  std::string heading_slot(std::string_view slot) const;
  std::string headline() const;
  std::string month_rows() const;
  std::string kept_detail_rows() const;

  std::size_t m_template_at = 0;
  std::string m_export_name;
  report_period m_period;
  std::string m_first_date;
  std::string m_last_date;
  // The figures of the summary, copied when the data ends.
  std::int64_t m_sent = 0;
  std::int64_t m_pending = 0;
  std::int64_t m_stopped = 0;
  float m_paid = 0.0f;
  std::int64_t m_lead_count = 0;
  std::int64_t m_lead_average = 0;
  std::int16_t m_lead_min = 0;
  std::int16_t m_lead_max = 0;

  std::vector<page_month> m_months;
  std::int64_t m_months_left_out = 0;
  // The fees as the subtotal blocks print them, in cents, every month's.
  std::int64_t m_fee_cents = 0;
  float m_last_fee = -1.0f;
  std::int64_t m_last_fee_cents = 0;

  std::array<std::int64_t, k_lead_bars> m_lead{};
  std::int64_t m_lead_below_zero = 0;
  std::int16_t m_longest_lead = 0;

  std::string m_rows;
  std::uint32_t m_rows_kept = 0;
  // Once a row was left out, so are all later ones.
  bool m_rows_full = false;
  std::int64_t m_rows_left_out = 0;

  std::string m_payee_totals;
  std::string m_usage_notes;
};

}  // namespace tolb

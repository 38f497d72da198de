// SPDX-License-Identifier: MIT
// The report as one self-contained web page. Its head goes out when the
// file is opened; the rest is made once the data has ended, from the
// figures the report's lines were made of. Months, detail rows and the
// payees shown are kept up to a cap, so that its memory is bounded whatever
// the export. A page that is not written to its end says so: the notice is
// added when the page is let go unfinished, so a whole page holds no word
// of it, whatever reads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/html_charts.h"
#include "report/html_figures.h"
#include "tolb/buffered_output.h"
#include "tolb/report_figures.h"

namespace tolb {

// The page keeps at most this many detail rows, subtotal blocks (a
// century's) and payees; the report and the CSV file have them all.
inline constexpr std::uint32_t k_page_detail_rows = 10000;
inline constexpr std::size_t k_page_months = 1200;
// The room the kept rows may take, had before the scan, so that the page
// never asks for memory while the export is read: a run stops for memory
// where it would without the page's growth, whatever the workers and
// however the rows come in. Ten thousand rows of 400 bytes as the CSV file
// writes them; rows beyond it are left out as those beyond the cap are.
inline constexpr std::size_t k_page_detail_bytes = std::size_t{4000} << 10;
inline constexpr std::size_t k_page_payees = 1000;
// The chart above the payee table shows this many of the largest.
inline constexpr std::size_t k_chart_payees = 10;
// Lead times of 0 up to this many days less one get a bar each; the last
// bar gathers the longer ones.
inline constexpr std::size_t k_lead_bars = 15;

// A month's subtotal block as the report shows it, kept with its own copy
// of the label (the block's own label viewed the report's text, and is
// left empty).
struct page_month {
  std::string label;
  month_block figures;
};

// One bar of the lead times: its label (HTML text) and its payments.
struct lead_bar {
  std::string label;
  std::int64_t payments = 0;
};

// A payee of the listing kept for the page: its place in the listing, its
// name as HTML text and its figures.
struct page_payee {
  std::int64_t place = 0;
  std::string name;
  std::int64_t pymts = 0;
  float amount = 0.0f;
};

// The payees with the largest amounts among those offered, at most `room`
// of them; of two alike, the one earlier in the listing.
class largest_payees {
 public:
  explicit largest_payees(std::size_t room) : m_room(room) {}
  void offer(std::int64_t place, std::string_view name, std::int64_t pymts, float amount);
  // Those kept, in the listing's order.
  std::vector<page_payee> in_listing_order() const;
  // Those kept, the largest first.
  std::vector<page_payee> largest_first() const;

 private:
  std::size_t m_room;
  std::vector<page_payee> m_kept;  // a heap, the smallest on top
};

// The sums of one calendar month over every block that names it.
struct month_sums {
  double total = 0.0;
  std::int64_t count = 0;
  double fee = 0.0;
  std::int64_t blocks = 0;
};

// Every month a block's label can name (a two-digit year through the 50/49
// window: a century), each with its sums: a block is added without a
// search, as an export can have one for every few records.
class page_calendar {
 public:
  // False when the month had a block before.
  bool add(month_number month, double total, std::int64_t count, double fee);
  // The months that have a block, in order.
  std::map<month_number, month_sums> months() const;

 private:
  static constexpr month_number k_first = 1950 * 12;
  static constexpr std::size_t k_months = 1200;
  std::vector<month_sums> m_sums = std::vector<month_sums>(k_months);
  std::map<month_number, month_sums> m_others;
};

class html_page : public buffered_output, public report_figures {
 public:
  html_page() = default;
  ~html_page();
  // Writes the page's head, titled with the export's name, once the file
  // is attached (see buffered_output::attach).
  void begin(std::string_view export_name);
  // Has the room for the months and the rows ahead of the scan; throws
  // std::bad_alloc when there is none.
  void reserve_figures();

  void month(const month_block& block) override;
  void lead_time(std::int16_t days) override;
  bool row(const detail_row& row) override;
  void rows_counted(std::uint32_t count) override;
  void begin_listing(const run_totals& totals, const report_period& period) override;
  void payee(const listing_line& line) override;
  void end_listing(const listing_totals& totals) override;
  void notes(const usage_notes& notes) override;
  void finish() override;
  // A page begun and not finished says that it is cut short, when its file
  // can still take the notice.
  void say_cut_short();
  // Another output's write failed: the page says that it is cut short,
  // writes out what it holds and is closed, so that it tells what it is
  // before the outputs are given up. A failure of its own here is not told.
  void let_go_cut_short();

  // The lead-time bars the chart shows, for the figures held now.
  std::vector<lead_bar> lead_bars() const;

 private:
  // Writes the template on from where it stands, filling each slot, up to
  // and past the slot named `stop` (to its end when there is none).
  void advance_to(std::string_view stop);
  void fill(std::string_view slot);
  std::string heading_slot(std::string_view slot) const;
  std::string facts() const;
  std::string headline() const;
  std::string month_charts() const;
  std::string lead_chart_html() const;
  std::string month_rows() const;
  std::string month_total_row() const;
  std::string payee_chart() const;
  std::string payee_rows() const;
  std::string kept_detail_rows() const;
  // The place of the first kept detail row of the month, or nothing.
  std::string month_link(month_number month) const;
  void find_month_links();
  void keep_row(const detail_row& row);

  std::size_t m_template_at = 0;
  bool m_begun = false;
  std::string m_export_name;
  std::string m_export_css;
  report_period m_period;
  std::string m_first_iso;
  std::string m_last_iso;
  std::string m_marks;
  // The figures of the summary, copied when the data ends.
  std::int64_t m_sent = 0;
  std::int64_t m_pending = 0;
  std::int64_t m_stopped = 0;
  float m_paid = 0.0f;
  float m_pending_total = 0.0f;
  std::int64_t m_lead_count = 0;
  std::int64_t m_lead_average = 0;
  std::int16_t m_lead_min = 0;
  std::int16_t m_lead_max = 0;

  std::vector<page_month> m_months;
  std::int64_t m_months_left_out = 0;
  // Every block's figures as printed, in cents, and their count.
  std::int64_t m_month_blocks = 0;
  std::int64_t m_months_total_cents = 0;
  std::int64_t m_months_count = 0;
  std::int64_t m_fee_cents = 0;
  float m_last_fee = -1.0f;
  std::int64_t m_last_fee_cents = 0;
  // The calendar months named by the blocks, each month's blocks together.
  page_calendar m_calendar;
  bool m_month_repeats = false;
  std::int64_t m_undated_blocks = 0;

  std::array<std::int64_t, k_lead_bars> m_lead{};
  std::int64_t m_lead_below_zero = 0;
  std::int16_t m_longest_lead = 0;

  // The kept rows' fields as the page shows them, one after the other
  // (see keep_row); never larger than the same rows in the CSV file, whose
  // size bounds them.
  std::string m_rows;
  std::size_t m_rows_csv_bytes = 0;
  std::uint32_t m_rows_kept = 0;
  // Once a row was left out, so are all later ones.
  bool m_rows_full = false;
  std::int64_t m_rows_left_out = 0;
  // The months whose first detail row is among those kept.
  std::map<month_number, bool> m_month_links;

  largest_payees m_payees{k_page_payees};
  std::int64_t m_listing_place = 0;
  std::int64_t m_payee_count = 0;
  std::string m_payee_totals;
};

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/html_page.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "html_template.h"
#include "tolb/html_text.h"
#include "tolb/run_totals.h"

namespace tolb {
namespace {

constexpr std::string_view k_slot_open = "{{";
constexpr std::string_view k_slot_close = "}}";

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  int size = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return std::string(text, size > 0 ? std::min<std::size_t>(size, sizeof text - 1) : 0);
}

// A fee as its subtotal block prints it, in cents.
std::int64_t printed_cents(float fee) {
  std::string text = money(static_cast<double>(fee));
  std::int64_t cents = 0;
  bool negative = false;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      cents = cents * 10 + (c - '0');
    }
  }
  return negative ? -cents : cents;
}

// A sum of cents in dollars, with its sign.
std::string cents_text(std::int64_t cents) {
  std::int64_t whole = cents < 0 ? -cents : cents;
  return formatted("%s$%" PRId64 ".%02" PRId64, cents < 0 ? "-" : "", whole / 100, whole % 100);
}

std::string dollars(float value) {
  return formatted("$%.2f", static_cast<double>(value));
}

std::string iso_date(const civil_date& date) {
  return formatted("%04d-%02d-%02d", date.year, date.month, date.day);
}

std::string cell(std::string_view html, bool figure = false) {
  return std::string(figure ? "<td class=\"n\">" : "<td>") + std::string(html) + "</td>";
}

constexpr std::size_t k_detail_columns = 9;

// The CSV puts a "'" before a payee, confirmation or stop note that a
// spreadsheet would take for a formula; the page shows the text itself.
void drop_formula_guard(std::string& field, std::size_t column) {
  bool text_column = column == 4 || column == 5 || column == 8;
  if (text_column && field.size() >= 2 && field[0] == '\'' &&
      std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos) {
    field.erase(0, 1);
  }
}

// One CSV row made by the record book (commas between the fields, quoted
// ones with their quotes doubled) as a table row; the amount and the lead
// days are figures.
void append_detail_row(std::string& to, std::string_view row, std::string& field) {
  to += "<tr>";
  std::size_t column = 0;
  std::size_t at = 0;
  while (column < k_detail_columns) {
    field.clear();
    bool quoted = false;
    for (; at < row.size(); ++at) {
      char c = row[at];
      if (quoted && c == '"' && at + 1 < row.size() && row[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ',' || c == '\r' || c == '\n')) {
        break;
      } else {
        field += c;
      }
    }
    ++at;
    drop_formula_guard(field, column);
    to += column == 2 || column == 7 ? "<td class=\"n\">" : "<td>";
    append_html_text(to, field);
    to += "</td>";
    ++column;
  }
  to += "</tr>\n";
}

std::string headline_item(std::string_view figure, std::string_view name) {
  return "<li><span class=\"figure\">" + std::string(figure) + "</span><span class=\"name\">" +
         std::string(name) + "</span></li>\n";
}

std::string note_row(std::string_view name, std::string_view value) {
  return "<tr><th scope=\"row\">" + std::string(name) + "</th>" + cell(value, true) + "</tr>\n";
}

}  // namespace

void html_page::begin(std::string_view export_name) {
  m_export_name = html_text(export_name);
  m_template_at = 0;
  advance_to("heading");
}

void html_page::reserve_figures() {
  m_months.reserve(k_page_months);
  m_rows.reserve(k_page_detail_bytes);
}

void html_page::advance_to(std::string_view stop) {
  std::string_view rest = k_page_template.substr(m_template_at);
  while (!rest.empty()) {
    std::size_t open = rest.find(k_slot_open);
    if (open == std::string_view::npos) {
      write_text(rest);
      break;
    }
    write_text(rest.substr(0, open));
    std::size_t close = rest.find(k_slot_close, open);
    std::string_view slot = rest.substr(open + k_slot_open.size(), close - open - 2);
    rest.remove_prefix(close + k_slot_close.size());
    if (slot == stop) {
      m_template_at = k_page_template.size() - rest.size();
      return;
    }
    fill(slot);
  }
  m_template_at = k_page_template.size();
}

void html_page::fill(std::string_view slot) {
  if (slot == "version") {
    write_text(k_page_version);
  } else if (slot == "export") {
    write_text(m_export_name);
  } else if (slot == "headline") {
    write_text(headline());
  } else if (slot == "month_chart") {
    write_text(month_chart(m_months));
  } else if (slot == "lead_chart") {
    std::vector<lead_bar> bars = lead_bars();
    write_text(lead_chart(bars));
  } else if (slot == "month_rows") {
    write_text(month_rows());
  } else if (slot == "payee_totals") {
    write_text(m_payee_totals);
  } else if (slot == "detail_rows") {
    write_text(kept_detail_rows());
  } else {
    write_text(heading_slot(slot));
  }
}

std::string html_page::heading_slot(std::string_view slot) const {
  if (slot == "run_date") {
    return iso_date(m_period.run_date);
  }
  if (slot == "period") {
    if (m_first_date.empty() && m_last_date.empty()) {
      return "No dated records";
    }
    return m_first_date + " through " + m_last_date + ", " + std::to_string(m_period.day_count) +
           (m_period.day_count == 1 ? " day" : " days");
  }
  if (slot == "fee_plan") {
    return m_period.extra_rate ? "CheckFree &#39;Extra&#39;: $12.95 a month for the first 20 "
                                 "payments, $3.50 for each started 10 beyond them"
                               : "Standard: $9.95 a month for the first 20 payments, $3.50 for "
                                 "each started 10 beyond them";
  }
  if (slot == "months_left_out" && m_months_left_out > 0) {
    return formatted("<p class=\"note\">%" PRId64
                     " later months are left out here; the report has them all.</p>",
                     m_months_left_out);
  }
  if (slot == "details_left_out" && m_rows_left_out > 0) {
    return formatted("<p class=\"note\" id=\"details-left-out\">%" PRId64
                     " more detail lines are left out here; --csv writes them all.</p>",
                     m_rows_left_out);
  }
  return {};
}

std::string html_page::headline() const {
  std::string items;
  items += headline_item(std::to_string(m_sent), "payments transmitted");
  items += headline_item(std::to_string(m_pending), "pending");
  items += headline_item(std::to_string(m_stopped), "stopped");
  items += headline_item(dollars(m_paid), "paid");
  items += headline_item(cents_text(m_fee_cents), "estimated fees");
  if (m_lead_count > 0) {
    items +=
        headline_item(formatted("%d / %" PRId64 " / %d", m_lead_min, m_lead_average, m_lead_max),
                      "lead time min / avg / max, days");
  } else {
    items += headline_item("none", "lead times");
  }
  return items;
}

std::string html_page::month_rows() const {
  std::string rows;
  for (const page_month& month : m_months) {
    rows += "<tr>" + cell(month.label) + cell(money(month.total), true) +
            cell(std::to_string(month.count), true) + cell(money(month.fee), true) +
            cell(money(month.cost_per_payment), true) + "</tr>\n";
  }
  return rows;
}

std::string html_page::kept_detail_rows() const {
  std::string rows;
  rows.reserve(m_rows.size() * 2);
  std::string field;
  std::string_view text = m_rows;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    append_detail_row(rows, text.substr(0, end), field);
    text.remove_prefix(end);
  }
  return rows;
}

std::vector<lead_bar> html_page::lead_bars() const {
  std::vector<lead_bar> bars;
  if (m_lead_below_zero > 0) {
    bars.push_back({"&lt;0", m_lead_below_zero});
  }
  std::size_t last =
      std::min<std::size_t>(static_cast<std::size_t>(m_longest_lead), k_lead_bars - 1);
  for (std::size_t days = 0; days <= last; ++days) {
    bool gathers = days == k_lead_bars - 1 && m_longest_lead > static_cast<int>(days);
    bars.push_back({std::to_string(days) + (gathers ? "+" : ""), m_lead[days]});
  }
  return bars;
}

void html_page::month(std::string_view label, float total, std::int64_t count, float fee,
                      float cost_per_payment) {
  // A fee takes few values, and an export can have a month for every few
  // records: the last one's cents are kept.
  if (fee != m_last_fee) {
    m_last_fee = fee;
    m_last_fee_cents = printed_cents(fee);
  }
  m_fee_cents += m_last_fee_cents;
  if (m_months.size() == k_page_months) {
    ++m_months_left_out;
    return;
  }
  m_months.push_back({html_text(label), total, count, fee, cost_per_payment});
}

void html_page::lead_time(std::int16_t days) {
  if (days < 0) {
    ++m_lead_below_zero;
    return;
  }
  m_longest_lead = std::max(m_longest_lead, days);
  ++m_lead[std::min<std::size_t>(static_cast<std::size_t>(days), k_lead_bars - 1)];
}

bool html_page::detail_rows(std::string_view text, std::uint32_t rows) {
  std::size_t end = 0;
  while (rows > 0 && !m_rows_full && end < text.size()) {
    std::size_t next = text.find('\n', end) + 1;
    // The rows are kept in the order of the report: once one is left out,
    // so is every later one.
    if (m_rows.size() + next > k_page_detail_bytes) {
      m_rows_full = true;
      break;
    }
    end = next;
    --rows;
    m_rows_full = ++m_rows_kept == k_page_detail_rows;
  }
  m_rows.append(text.substr(0, end));
  m_rows_left_out += rows;
  return !m_rows_full;
}

void html_page::begin_listing(const run_totals& totals, const report_period& period) {
  m_period = period;
  m_first_date = html_text(period.first_date);
  m_last_date = html_text(period.last_date);
  m_sent = totals.sent_count;
  m_pending = totals.pending_count;
  m_stopped = totals.stopped_count;
  m_paid = totals.elec_total;
  m_lead_count = totals.lead_count;
  m_lead_average = totals.lead_average;
  m_lead_min = totals.lead_min;
  m_lead_max = totals.lead_max;
  advance_to("payee_rows");
}

void html_page::payee(std::string_view name, std::int64_t pymts, float amount) {
  std::string row = "<tr><td>";
  append_html_text(row, name);
  row += "</td>" + cell(std::to_string(pymts), true) +
         cell(money(static_cast<double>(amount)), true) + "</tr>\n";
  write_text(row);
}

void html_page::end_listing(std::int64_t payees, std::int64_t payments, float total) {
  m_payee_totals =
      formatted("<tfoot><tr><th scope=\"row\">Payees: %" PRId64 "</th><td class=\"n\">%" PRId64
                "</td><td class=\"n\">%s</td></tr>"
                "</tfoot>",
                payees, payments, money(static_cast<double>(total)).c_str());
  advance_to("usage_notes");
}

void html_page::usage_notes(const run_totals& totals, long double dollar_share,
                            float stopped_share) {
  std::string rows;
  rows += note_row("Number of records scanned",
                   formatted("%" PRId64 " QIF records", totals.records_scanned));
  rows += note_row("Overall deposits/credits",
                   formatted("%" PRId64 " totaling $%.2f", totals.credit_count,
                             static_cast<double>(totals.credit_total)));
  rows += note_row("Overall payments/debits",
                   formatted("%" PRId64 " totaling $%.2f", totals.debit_count,
                             static_cast<double>(totals.debit_total)));
  rows += note_row("E-PMTs represented", formatted("%.0f%% of all payment transactions made",
                                                   static_cast<double>(totals.elec_share)));
  rows += note_row("E-PMT dollars represented",
                   formatted("%.0Lf%% of all payment dollars", dollar_share));
  rows += note_row("Average E-PMT", dollars(totals.elec_average));
  rows += note_row("Smallest E-PMT", dollars(totals.elec_smallest));
  rows += note_row("Largest E-PMT", dollars(totals.elec_largest));
  rows += note_row("Average xmit-to-payment lead-time",
                   formatted("%" PRId64 " days", totals.lead_average));
  rows += note_row("Minimum lead-time", formatted("%d days", totals.lead_min));
  rows += note_row("Maximum lead-time", formatted("%d days", totals.lead_max));
  if (totals.stopped_count > 0) {
    rows += note_row("Number of E-PMTs stopped", std::to_string(totals.stopped_count));
    rows += note_row("Percent of E-PMTs stopped",
                     formatted("%.1f%%", static_cast<double>(stopped_share)));
  } else {
    rows += note_row("Stopped E-PMTs", "No Stopped E-PMTs Found.");
  }
  write_text(rows);
  advance_to("whole");
}

void html_page::finish() {
  advance_to({});
}

}  // namespace tolb

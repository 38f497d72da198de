// SPDX-License-Identifier: MIT
#include "tolb/html_page.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "report/html_template.h"
#include "report/html_text.h"
#include "report/line_text.h"
#include "report/usage_note_texts.h"
#include "tolb/csv_printer.h"
#include "tolb/fee_plan.h"
#include "tolb/run_totals.h"

namespace tolb {
namespace {

// Writes the report's web page by walking a template and filling its named slots. begin writes as
// far as the heading; detail rows, lead times and month blocks are then gathered in memory.
// begin_listing takes over the totals and writes on to the payee chart, payee offers each listing
// line, end_listing writes the payees, notes adds its rows and finish the rest. m_template_at
// holds the place reached, so these calls must come in that order, with the rows kept before
// begin_listing looks for month links. A page that ends early gets a notice saying so.
constexpr std::string_view k_slot_open = "{{";
constexpr std::string_view k_slot_close = "}}";

// Said at the top of the page's main part, or where a run stopped writing
// it; the heading above it is in the head of every page.
constexpr std::string_view k_cut_notice =
    "\n<p id=\"cut\" class=\"cut\">This page is cut short: the run stopped before the report was "
    "written to its end, so its figures are not whole.</p>\n";

// Declared apart from its definition to carry the attribute that lets the compiler check the
// arguments against the format.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  int size = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // vsnprintf returns the size the whole text would have had, so a longer text is cut to the 255
  // characters that were written; a negative size, its error, gives an empty string.
  return std::string(text, size > 0 ? std::min<std::size_t>(size, sizeof text - 1) : 0);
}

// A single-precision figure printed "%.2f", in cents, with its sign. A
// float times 100 is exact in double precision, so rounding it to the
// nearest, ties to even, rounds as printf does; no text is made, as an
// export can have a subtotal block for every few records.
std::int64_t printed_cents(float value) {
  constexpr double k_most = 9e18;
  // 0.125 gives 12.5 and rounds to 12, as "%.2f" prints 0.12; 2.375 gives 237.5 and rounds to 238.
  double cents = std::nearbyint(static_cast<double>(value) * 100.0);
  // Converting a double outside the range of the integer is undefined, so it is clamped before the
  // cast; 9e18 lies just inside that range.
  return static_cast<std::int64_t>(std::clamp(cents, -k_most, k_most));
}

// A sum of cents in dollars, grouped, with its sign.
std::string cents_text(std::int64_t cents) {
  // The sign is taken off first, since both the quotient and the remainder of a negative number
  // would carry one: -3127241 becomes "-$31,272.41".
  std::int64_t whole = cents < 0 ? -cents : cents;
  return (cents < 0 ? "-$" : "$") +
         grouped(formatted("%" PRId64 ".%02" PRId64, whole / 100, whole % 100));
}

std::string dollars(float value) {
  return grouped_dollars(static_cast<double>(value));
}

std::string iso_date(const civil_date& date) {
  return formatted("%04d-%02d-%02d", date.year, date.month, date.day);
}

std::string date_span(std::string_view iso) {
  return "<span class=\"date\">" + std::string(iso) + "</span>";
}

// `html` goes in as it stands, so text from the export has to pass html_text before it comes here.
std::string cell(std::string_view html, bool figure = false) {
  return std::string(figure ? "<td class=\"n\">" : "<td>") + std::string(html) + "</td>";
}

std::string payments_word(std::int64_t count) {
  return grouped_count(count) + (count == 1 ? " payment" : " payments");
}

// A month's label on the page: its ISO form, or the report's text where it
// names no month.
std::string month_text(std::string_view label) {
  std::optional<month_number> month = month_of_label(label);
  return month ? iso_month(*month) : html_text(label);
}

// The one place that makes this id: month_link points to it and kept_detail_rows sets it, so the
// two agree.
std::string month_id(month_number month) {
  return "d-" + iso_month(month);
}

// A kept detail row's fields, in the order of the table's columns.
enum detail_column : std::size_t {
  // keep_row writes its fields in this order and append_detail_row reads them back by it; a column
  // added or moved here has to be added or moved there too. The last name is the number of
  // columns.
  k_class_column,
  k_date_column,
  k_amount_column,
  k_cleared_column,
  k_payee_column,
  k_confirmation_column,
  k_transmitted_column,
  k_lead_column,
  k_stop_note_column,
  k_detail_columns
};

const char* detail_cell_start(std::size_t column) {
  switch (column) {
    case k_amount_column:
    case k_lead_column:
      return "<td class=\"n\">";
    case k_date_column:
    case k_transmitted_column:
      return "<td class=\"date\">";
    case k_confirmation_column:
      return "<td class=\"confirm\">";
    default:
      return "<td>";
  }
}

// The page shows a payee, confirmation or stop note as the reader of the
// CSV file sees it with the "'" before a formula taken off; a text that
// begins with a "'" of its own before a formula's first character shows
// without it as well.
std::string_view without_formula_guard(std::string_view text) {
  // So "'-5" shows as "-5", while "'tis" and a lone "'" stay as they are.
  if (text.size() >= 2 && text[0] == '\'' &&
      std::string_view("=+-@\t\r").find(text[1]) != std::string_view::npos) {
    text.remove_prefix(1);
  }
  return text;
}

// A kept row is its fields one after the other, each behind its size in
// one byte; the lead time, when the row has one, as its text.
void keep_field(std::string& to, std::string_view text) {
  // A field may be at most 255 bytes long. A larger size would not fit its byte, and next_field
  // would read everything behind it out of step.
  to += static_cast<char>(static_cast<unsigned char>(text.size()));
  to.append(text);
}

std::string_view next_field(std::string_view& kept) {
  // `kept` must not be empty. The cast keeps a size above 127 from turning negative where char is
  // signed. The field returned points into the kept bytes and holds only as long as they are not
  // changed.
  auto size = static_cast<unsigned char>(kept.front());
  std::string_view field = kept.substr(1, size);
  kept.remove_prefix(1 + size);
  return field;
}

// The date of the kept row at the start of `kept`.
std::string_view kept_row_date(std::string_view kept) {
  // Steps over the class, the first field. `kept` is a copy, so the caller's view still stands at
  // the start of the row.
  next_field(kept);
  return next_field(kept);
}

// One kept row as a table row, with the place `id` when it has one; the
// amount is grouped as the page's figures are. `kept` is left behind it.
void append_detail_row(std::string& to, std::string_view& kept, std::string_view id) {
  to += id.empty() ? "<tr>" : "<tr id=\"" + std::string(id) + "\">";
  // A row has all its fields, empty ones with a size of 0, so each column gets its cell and the
  // view ends exactly at the next row.
  for (std::size_t column = 0; column < k_detail_columns; ++column) {
    std::string_view field = next_field(kept);
    to += detail_cell_start(column);
    if (column == k_amount_column) {
      append_html_text(to, grouped(field));
    } else {
      bool text = column == k_payee_column || column == k_confirmation_column ||
                  column == k_stop_note_column;
      append_html_text(to, text ? without_formula_guard(field) : field);
    }
    to += "</td>";
  }
  to += "</tr>\n";
}

std::string headline_item(std::string_view id, std::string_view figure, std::string_view name,
                          std::string_view detail, const char* css_class = nullptr) {
  // The figure and the detail are HTML already, some with a span and an id of their own, so
  // nothing is escaped here.
  std::string item = css_class ? "<li class=\"" + std::string(css_class) + "\">" : "<li>";
  return item + "<span class=\"name\">" + std::string(name) +
         "</span><span class=\"figure\" id=\"" + std::string(id) + "\">" + std::string(figure) +
         "</span><span class=\"name\">" + std::string(detail) + "</span></li>\n";
}

std::string note_row(std::string_view name, std::string_view value) {
  return "<tr><th scope=\"row\">" + std::string(name) + "</th><td>" + std::string(value) +
         "</td></tr>\n";
}

// Label, figures and link of one bar of the months' charts: a month, a
// quarter or a year.
struct month_bucket {
  std::string label;
  month_sums sums;
  std::string link;
};

// Every calendar month from the first to the last, a month without a block
// at zero; past 36 months by quarter, past 120 by year, so that the charts
// keep a bounded width.
std::vector<month_bucket> month_buckets(const std::map<month_number, month_sums>& calendar) {
  std::vector<month_bucket> buckets;
  if (calendar.empty()) {
    return buckets;
  }
  month_number first = calendar.begin()->first;
  month_number last = calendar.rbegin()->first;
  // Both ends count: January to December of one year is a span of 12.
  month_number span = last - first + 1;
  int size = span > 120 ? 12 : span > 36 ? 3 : 1;
  // Month numbers start each year at a multiple of 12, so taking off the remainder goes back to
  // the start of the quarter or year. November 1992 is 23914; by quarter the start is 23913,
  // October, labelled "1992 Q4".
  month_number start = first - first % size;
  for (month_number at = start; at <= last; at += size) {
    month_bucket bucket;
    int year = at / 12;
    if (size == 12) {
      bucket.label = std::to_string(year);
    } else if (size == 3) {
      bucket.label = std::to_string(year) + " Q" + std::to_string(at % 12 / 3 + 1);
    } else {
      bucket.label = iso_month(at);
    }
    // Adds up the blocks of [at, at + size). Where the calendar has none, the sums stay zero and
    // the bucket is still pushed, so the bars stand at even distances in time.
    for (auto it = calendar.lower_bound(at); it != calendar.end() && it->first < at + size; ++it) {
      bucket.sums.total += it->second.total;
      bucket.sums.count += it->second.count;
      bucket.sums.fee += it->second.fee;
    }
    buckets.push_back(std::move(bucket));
  }
  return buckets;
}

// The first `chars` characters of a name in HTML text, an entity counted as
// one, with an ellipsis when there were more.
std::string shortened(const std::string& html, std::size_t chars) {
  std::size_t at = 0;
  std::size_t seen = 0;
  while (at < html.size() && seen < chars) {
    if (html[at] == '&') {
      // Relies on each "&" starting an entity that ends in ";", as it does in HTML text.
      at = html.find(';', at) + 1;
    } else {
      ++at;
      // Bytes of the form 10xxxxxx continue a UTF-8 character; passing over them keeps the cut
      // from falling inside one.
      while (at < html.size() && (static_cast<unsigned char>(html[at]) & 0xC0) == 0x80) {
        ++at;
      }
    }
    ++seen;
  }
  // A name of exactly `chars` characters ends with the text and comes back whole. "A&amp;B" cut to
  // 2 gives "A&amp;" and the ellipsis.
  return at >= html.size() ? html : html.substr(0, at) + "\xE2\x80\xA6";
}

}  // namespace

// --- the payees shown -----------------------------------------------------

namespace {

// The heap's order: the smallest amount on top; of two alike, the later.
bool kept_before(const page_payee& a, const page_payee& b) {
  if (a.amount != b.amount) {
    return a.amount > b.amount;
  }
  // Each payee offered has a place of its own, so no two compare alike and the choice among equal
  // amounts is settled: the one listed first stays.
  return a.place < b.place;
}

}  // namespace

void largest_payees::offer(std::int64_t place, std::string_view name, std::int64_t pymts,
                           float amount) {
  // The name is left empty until the payee is known to stay, so that those turned away cost no
  // escaping.
  page_payee payee{place, {}, pymts, amount};
  if (m_kept.size() == m_room) {
    // A room of 0 is tested first, as there is then no front to look at. With room for two and
    // amounts of 50 and 30 kept, 40 takes the place of 30, but a second 40 is turned away because
    // its place is later.
    if (m_room == 0 || !kept_before(payee, m_kept.front())) {
      return;
    }
    // pop_heap moves the smallest to the back, where pop_back can take it off; the rest is a heap
    // again before the new one is pushed.
    std::pop_heap(m_kept.begin(), m_kept.end(), kept_before);
    m_kept.pop_back();
  }
  payee.name = html_text(name);
  m_kept.push_back(std::move(payee));
  std::push_heap(m_kept.begin(), m_kept.end(), kept_before);
}

std::vector<page_payee> largest_payees::in_listing_order() const {
  // Sorted in a copy, since m_kept has to stay a heap for offer.
  std::vector<page_payee> payees = m_kept;
  std::sort(payees.begin(), payees.end(),
            [](const page_payee& a, const page_payee& b) { return a.place < b.place; });
  return payees;
}

std::vector<page_payee> largest_payees::largest_first() const {
  std::vector<page_payee> payees = m_kept;
  // The heap's comparison, used for a plain sort, puts the largest amount first and the earlier of
  // two alike before the later.
  std::sort(payees.begin(), payees.end(), kept_before);
  return payees;
}

// --- the calendar ------------------------------------------------------------

bool page_calendar::add(month_number month, double total, std::int64_t count, double fee) {
  std::size_t at = static_cast<std::size_t>(month - k_first);
  // Months from k_first on that fit the array are found by index, any other in the map. For a
  // month before k_first, `at` wraps round to a huge number, but the first test already sends it
  // to the map.
  month_sums& sums = month >= k_first && at < k_months ? m_sums[at] : m_others[month];
  sums.total += total;
  sums.count += count;
  sums.fee += fee;
  // True for the first block of this month; html_page::month learns from false that a month
  // repeats.
  return ++sums.blocks == 1;
}

std::map<month_number, month_sums> page_calendar::months() const {
  std::map<month_number, month_sums> months = m_others;
  for (std::size_t at = 0; at < k_months; ++at) {
    // Asks for blocks and not for a sum, so a month whose amounts come to zero still counts. The
    // map holds only months outside the array, so no emplace here meets a month that is already
    // there.
    if (m_sums[at].blocks > 0) {
      months.emplace(k_first + static_cast<month_number>(at), m_sums[at]);
    }
  }
  return months;
}

// --- the page ---------------------------------------------------------------

html_page::~html_page() {
  // Leaves the notice in the buffer of an unfinished page; a finished one, or one that has its
  // notice, is left alone.
  say_cut_short();
}

void html_page::begin(std::string_view export_name) {
  // The name is kept in two forms, one for the page's text and one for a string in its style
  // sheet, as the two escape differently.
  m_export_name = html_text(export_name);
  m_export_css = css_string_text(export_name);
  m_template_at = 0;
  // Set before the first write, so that a page stopped during it can get the notice as well.
  m_begun = true;
  advance_to("heading");
}

void html_page::reserve_figures() {
  // month adds no more than k_page_months entries, so the vector does not move once this has run.
  // The room for the rows is an estimate, as the limit counts their CSV form and not the bytes
  // kept.
  m_months.reserve(k_page_months);
  m_rows.reserve(k_page_detail_bytes);
}

void html_page::say_cut_short() {
  // Nothing to say for a page not begun or written to its end, and nowhere to say it once the file
  // is gone or a write has failed.
  if (!m_begun || m_template_at == k_page_template.size() || !is_open() || failed()) {
    return;
  }
  // Keeps a second call from adding a second notice: let_go_cut_short runs this, and the
  // destructor runs it again.
  m_begun = false;
  // A stop is under way: the notice goes into the buffer only where it
  // finds room, as writing the buffer out here could fail once more.
  put_in_room(k_cut_notice);
}

void html_page::let_go_cut_short() {
  // The notice has to be in the buffer first, since write_out_last empties the buffer and lets the
  // file go.
  say_cut_short();
  write_out_last();
}

// Writes the template from the place reached up to the slot named `stop`, filling the slots on the
// way. The stop slot itself is passed over without being filled: its text, if it has any, is the
// caller's to write before the next call.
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
    // The 2 is the length of the opening braces. Each slot in the template has to be closed, as
    // the search for the end is not checked.
    std::string_view slot = rest.substr(open + k_slot_open.size(), close - open - 2);
    rest.remove_prefix(close + k_slot_close.size());
    if (slot == stop) {
      // `rest` already begins behind the closing braces, so the next call goes on there. Until
      // this line or the last one runs, m_template_at keeps its old value, which marks the page as
      // unfinished if the run stops in between.
      m_template_at = k_page_template.size() - rest.size();
      return;
    }
    fill(slot);
  }
  // Reached when no slot had the name of `stop`: the whole template is written, and say_cut_short
  // takes the page for complete.
  m_template_at = k_page_template.size();
}

// A slot's text is built only when the template reaches it, so the figures it shows have to be set
// before the advance_to that passes it.
void html_page::fill(std::string_view slot) {
  if (slot == "version") {
    write_text(k_page_version);
  } else if (slot == "export") {
    write_text(m_export_name);
  } else if (slot == "export_css") {
    write_text(m_export_css);
  } else if (slot == "facts") {
    write_text(facts());
  } else if (slot == "headline") {
    write_text(headline());
  } else if (slot == "month_charts") {
    write_text(month_charts());
  } else if (slot == "lead_chart") {
    write_text(lead_chart_html());
  } else if (slot == "month_rows") {
    write_text(month_rows());
  } else if (slot == "month_total") {
    write_text(month_total_row());
  } else if (slot == "payee_chart") {
    write_text(payee_chart());
  } else if (slot == "payee_rows") {
    write_text(payee_rows());
  } else if (slot == "payee_totals") {
    write_text(m_payee_totals);
  } else if (slot == "detail_rows") {
    write_text(kept_detail_rows());
  } else {
    // The names left over are notes that stand on the page only when they apply; a name unknown
    // there too gives an empty text.
    write_text(heading_slot(slot));
  }
}

std::string html_page::heading_slot(std::string_view slot) const {
  if (slot == "caution" && m_period.rates_stale) {
    return "<p class=\"caution\" role=\"note\">Caution: Fee rates used in Tolb may now be out of "
           "date. Check for a more current version of Tolb.</p>";
  }
  if (slot == "months_note") {
    // Up to three notes, one behind the other, each for a condition of its own.
    std::string note;
    if (m_months_left_out > 0) {
      note += "<p class=\"note\">" + grouped_count(m_months_left_out) +
              " later subtotal blocks are left out here; the report has them all, and the total "
              "row and the charts count every one.</p>";
    }
    if (m_month_repeats) {
      note +=
          "<p class=\"note\" id=\"months-repeat\">The export is not in date order: some months "
          "have more than one subtotal block. The charts take each month&#39;s blocks "
          "together.</p>";
    }
    if (m_undated_blocks > 0) {
      note += "<p class=\"note\">" + grouped_count(m_undated_blocks) +
              " subtotal blocks name no month and are left out of the charts.</p>";
    }
    return note;
  }
  if (slot == "payees_caption") {
    // With exactly k_page_payees payees nothing is left out, so the caption may still say every
    // payee. The note on payees left out uses the same test and has to change with it.
    if (m_payee_count > static_cast<std::int64_t>(k_page_payees)) {
      return "The " + grouped_count(static_cast<std::int64_t>(k_page_payees)) +
             " payees with the largest amounts, in the listing&#39;s order.";
    }
    return "Every payee of the listing, in its order.";
  }
  if (slot == "payees_left_out" && m_payee_count > static_cast<std::int64_t>(k_page_payees)) {
    return "<p class=\"note\" id=\"payees-left-out\">The report lists " +
           grouped_count(m_payee_count - static_cast<std::int64_t>(k_page_payees)) +
           " more payees, each with a smaller amount than those above.</p>";
  }
  if (slot == "details_left_out" && m_rows_left_out > 0) {
    return "<p class=\"note\" id=\"details-left-out\">" + grouped_count(m_rows_left_out) +
           " more detail lines are left out here; --csv writes them all.</p>";
  }
  return {};
}

std::string html_page::facts() const {
  std::string period;
  // A period needs both of its ends; begin_listing copied them out of the caller's texts.
  if (m_first_iso.empty() || m_last_iso.empty()) {
    period = "No dated records";
  } else {
    period = date_span(m_first_iso) + " through " + date_span(m_last_iso);
    // A count that went below zero or wrapped tells nothing.
    if (m_period.day_count > 0) {
      period +=
          ", " + grouped_count(m_period.day_count) + (m_period.day_count == 1 ? " day" : " days");
    }
  }
  const fee_plan& plan_figures = fee_plan_of(m_period.extra_rate);
  // The name is joined on outside `formatted`, so only the sentence of figures has to fit its
  // buffer.
  std::string plan = html_text(plan_figures.name) +
                     formatted(": $%.2f a month for the first %" PRId64
                               " payments, $%.2f for each started %" PRId64 " beyond them",
                               static_cast<double>(plan_figures.base_fee), k_payments_covered,
                               k_group_surcharge, k_surcharge_group);
  return "<dt>Run on</dt><dd>" + date_span(iso_date(m_period.run_date)) +
         "</dd>\n<dt>Period</dt><dd>" + period + "</dd>\n<dt>Fee plan</dt><dd>" + plan +
         "</dd>\n<dt>Marks of a transmitted payment</dt><dd>" + m_marks + "</dd>";
}

std::string html_page::headline() const {
  // The transmitted payments' amount is the listing's total less the
  // pending ones', as printed, so that the two parts always make the total.
  std::int64_t all_cents = printed_cents(m_paid);
  std::int64_t pending_cents = printed_cents(m_pending_total);
  std::string items;
  items += headline_item("paid-amount", cents_text(all_cents), "Paid, the listing&#39;s total",
                         "<span id=\"paid-count\">" + grouped_count(m_sent + m_pending) +
                             "</span> payments: transmitted and pending",
                         "sum");
  items += headline_item("sent-amount", cents_text(all_cents - pending_cents), "Transmitted",
                         "<span id=\"sent-count\">" + grouped_count(m_sent) + "</span> payments");
  items += headline_item("pending-amount", cents_text(pending_cents), "Pending",
                         "<span id=\"pending-count\">" + grouped_count(m_pending) +
                             "</span> payments, not yet transmitted");
  items += headline_item("stopped-count", grouped_count(m_stopped), "Stopped",
                         "payments, apart from the total");
  items += headline_item("fees", cents_text(m_fee_cents), "Estimated fees",
                         "the months&#39; fees added up");
  // Without a lead time there is no least, average or most, so the item says none rather than
  // showing zeros.
  if (m_lead_count > 0) {
    items += headline_item(
        "lead-times",
        formatted("%d / %s / %d", m_lead_min, grouped_count(m_lead_average).c_str(), m_lead_max),
        "Lead time, days", "least / average / most");
  } else {
    items += headline_item("lead-times", "none", "Lead time", "no payment with transmission data");
  }
  return items;
}

std::string html_page::month_link(month_number month) const {
  // Empty for a month with no kept detail row, as a link to it would lead nowhere; its bar and its
  // table row are then plain.
  auto it = m_month_links.find(month);
  return it == m_month_links.end() ? std::string() : "#" + month_id(month);
}

std::string html_page::month_charts() const {
  std::map<month_number, month_sums> calendar = m_calendar.months();
  std::vector<month_bucket> buckets = month_buckets(calendar);
  std::vector<chart_bar> paid;
  std::vector<chart_bar> fees;
  std::string period;
  if (!buckets.empty()) {
    period = " from " + buckets.front().label + " to " + buckets.back().label;
  }
  // Works out the size and start of the buckets again, to know which months stand behind bar i.
  // The limits of 120 and 36 and the rounding of the start have to stay the same as in
  // month_buckets, or bars would link to the wrong months.
  month_number first = calendar.empty() ? 0 : calendar.begin()->first;
  month_number last = calendar.empty() ? 0 : calendar.rbegin()->first;
  int size = last - first + 1 > 120 ? 12 : last - first + 1 > 36 ? 3 : 1;
  month_number start = first - first % size;
  double most_paid = 0.0;
  double most_fee = 0.0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const month_bucket& bucket = buckets[i];
    month_number at = start + static_cast<month_number>(i) * size;
    std::string link;
    // Takes the first month of the bucket that has a place on the page: a bar for 1992 Q4 whose
    // rows begin in November links to "#d-1992-11".
    for (month_number m = at; m < at + size && link.empty(); ++m) {
      link = month_link(m);
    }
    paid.push_back({bucket.label, bucket.sums.total,
                    bucket.label + ": paid " + grouped_dollars(bucket.sums.total) + " in " +
                        payments_word(bucket.sums.count),
                    link});
    // Fee bars have no link, so column_chart draws this chart as an image and not as a figure.
    fees.push_back({bucket.label,
                    bucket.sums.fee,
                    bucket.label + ": estimated fee " + grouped_dollars(bucket.sums.fee),
                    {}});
    most_paid = std::max(most_paid, bucket.sums.total);
    most_fee = std::max(most_fee, bucket.sums.fee);
  }
  const char* by = size == 12 ? "year" : size == 3 ? "quarter" : "month";
  // The sentence counts the buckets and not the blocks, so months without a block are in the
  // number. It reads `buckets`, `by` and `period` by reference and is used only inside this
  // function.
  auto description = [&](const char* largest, double amount) {
    return grouped_count(static_cast<std::int64_t>(buckets.size())) + " " + by +
           (buckets.size() == 1 ? "" : "s") + period + "; the largest " + largest + " " +
           grouped_dollars(amount) + ". The table of the monthly subtotals holds every figure.";
  };
  chart_text paid_text;
  paid_text.id = "months-chart";
  paid_text.title = std::string("Amount paid by ") + by;
  paid_text.description = description("amount", most_paid);
  paid_text.value_title = "Amount paid ($)";
  // The first letter is enough to tell month, quarter and year apart.
  paid_text.bar_title = by[0] == 'm' ? "Month" : by[0] == 'q' ? "Quarter" : "Year";
  paid_text.nothing_to_show = "No month has an amount paid to show.";
  // The copy brings the bar title along. What names the figure is set anew, above all the id,
  // since the chart's title and description take their ids from it.
  chart_text fee_text = paid_text;
  fee_text.id = "fees-chart";
  fee_text.title = std::string("Estimated fee by ") + by;
  fee_text.description = description("fee", most_fee);
  fee_text.value_title = "Estimated fee ($)";
  fee_text.nothing_to_show = "No month has an estimated fee to show.";
  fee_text.bar_class = "fee";
  return "<h3 id=\"months-chart-heading\">" + paid_text.title + "</h3>\n" +
         column_chart(paid_text, paid) + "\n<h3 id=\"fees-chart-heading\">" + fee_text.title +
         "</h3>\n" + column_chart(fee_text, fees) + "\n";
}

std::string html_page::lead_chart_html() const {
  std::vector<lead_bar> lead = lead_bars();
  std::vector<chart_bar> bars;
  std::int64_t all = 0;
  std::string counts;
  for (const lead_bar& one : lead) {
    // The label is HTML text already, "&lt;0" for a lead time below zero, and goes into the
    // description and the bar's title as it is.
    std::string days = one.label + (one.label == "1" ? " day" : " days");
    bars.push_back({one.label,
                    static_cast<double>(one.payments),
                    days + ": " + payments_word(one.payments),
                    {}});
    all += one.payments;
    counts += " " + days + ", " + grouped_count(one.payments) + ";";
  }
  chart_text text;
  text.id = "lead-chart";
  text.title = "Payments by lead time";
  text.description = payments_word(all) + " with a lead time:" + counts;
  // Turns the semicolon behind the last count into a full stop. There is one to replace, since
  // lead_bars gives at least the bar of 0 days.
  text.description.back() = '.';
  text.value_title = "Payments";
  text.bar_title = "Lead time (days from transmission to payment)";
  text.nothing_to_show = "No payment has transmission data, so there are no lead times to show.";
  // Payments are counted, so a tick at 2.5 would make no sense.
  text.whole = true;
  text.bar_class = "lead";
  return column_chart(text, bars);
}

std::string html_page::month_rows() const {
  std::string rows;
  for (const page_month& month : m_months) {
    // Only a label that names a month can have a link; another is shown as its own text, escaped
    // by month_text.
    std::optional<month_number> number = month_of_label(month.label);
    std::string label = month_text(month.label);
    std::string link = number ? month_link(*number) : std::string();
    if (!link.empty()) {
      label = "<a href=\"" + link + "\">" + label + "</a>";
    }
    const month_block& figures = month.figures;
    rows += "<tr><td class=\"date\">" + label + "</td>" +
            cell(grouped(money(figures.total)), true) + cell(grouped_count(figures.count), true) +
            cell(grouped(money(figures.fee)), true) +
            cell(grouped(money(figures.cost_per_payment)), true) + "</tr>\n";
  }
  return rows;
}

std::string html_page::month_total_row() const {
  // Adding half the count before dividing rounds to the nearest cent: 2000 cents over 3 payments
  // give (2000 + 1) / 3 = 667, or $6.67. Without payments the cell stays empty and nothing is
  // divided by zero.
  std::string per_payment =
      m_months_count > 0 ? cents_text((m_fee_cents + m_months_count / 2) / m_months_count) : "";
  // Counts every block that came, also those the table leaves out, so the row can be more than the
  // sum of the rows above it.
  return "<tfoot><tr><th scope=\"row\">Total, " + grouped_count(m_month_blocks) +
         (m_month_blocks == 1 ? " block" : " blocks") + "</th>" +
         cell(cents_text(m_months_total_cents), true) + cell(grouped_count(m_months_count), true) +
         cell(cents_text(m_fee_cents), true) + cell(per_payment, true) + "</tr></tfoot>";
}

std::string html_page::payee_chart() const {
  std::vector<page_payee> largest = m_payees.largest_first();
  // Cuts the list down to the chart's bars; the min keeps a shorter list from being filled up with
  // empty payees.
  largest.resize(std::min(largest.size(), k_chart_payees));
  std::vector<chart_bar> bars;
  for (const page_payee& one : largest) {
    bars.push_back(
        {shortened(one.name, 30),
         static_cast<double>(one.amount),
         one.name + ": " + grouped_dollars(one.amount) + " in " + payments_word(one.pymts),
         {}});
  }
  chart_text text;
  text.id = "payees-chart";
  text.title = largest.size() == k_chart_payees ? "The ten largest payees" : "The payees by amount";
  text.description = "The " + grouped_count(static_cast<std::int64_t>(bars.size())) +
                     " payees with the largest amounts, the largest first; the table below holds "
                     "every figure.";
  text.value_title = "Amount paid ($)";
  text.nothing_to_show = "No payee has an amount to show.";
  return "<h3 id=\"payees-chart-heading\">" + text.title + "</h3>\n" + row_chart(text, bars) + "\n";
}

std::string html_page::payee_rows() const {
  std::string rows;
  // The table follows the listing while the chart goes by size, so each sorts a copy of its own.
  for (const page_payee& one : m_payees.in_listing_order()) {
    rows += "<tr><td>" + one.name + "</td>" + cell(grouped_count(one.pymts), true) +
            cell(grouped(money(static_cast<double>(one.amount))), true) + "</tr>\n";
  }
  return rows;
}

void html_page::find_month_links() {
  std::string_view kept = m_rows;
  while (!kept.empty()) {
    // Reads the date just as kept_detail_rows does, so that each month noted here has a row there
    // that carries its id. A row without a readable date gives no link.
    if (std::optional<month_number> month = month_of_iso_date(kept_row_date(kept))) {
      m_month_links.emplace(*month, true);
    }
    // kept_row_date did not move the view, so the whole row is read off here to reach the next
    // one.
    for (std::size_t column = 0; column < k_detail_columns; ++column) {
      next_field(kept);
    }
  }
}

std::string html_page::kept_detail_rows() const {
  std::string rows;
  // A first guess at the room, as the markup makes the rows larger than their kept fields; the
  // string grows if it is not enough.
  rows.reserve(m_rows.size() * 3);
  std::map<month_number, bool> placed;
  std::string_view kept = m_rows;
  while (!kept.empty()) {
    std::string id;
    if (std::optional<month_number> month = month_of_iso_date(kept_row_date(kept))) {
      // An id may stand only once on a page, so just the first row of a month gets it, also when
      // the month comes back later in the export.
      if (placed.emplace(*month, true).second) {
        id = month_id(*month);
      }
    }
    append_detail_row(rows, kept, id);
  }
  return rows;
}

void html_page::keep_row(const detail_row& row) {
  bool stopped = row.kind == payment_class::stopped;
  char lead[8];
  std::string_view lead_text;
  // Without transmission data the text stays empty, so that no lead time of 0 is shown for a
  // payment that has none.
  if (row.has_xmit) {
    lead_text = {lead, static_cast<std::size_t>(put_int(lead, row.lead_time, 0) - lead)};
  }
  // Nine fields in the order of detail_column. A field that does not apply is kept as an empty one
  // and not skipped, since the readers count fields to find where a row ends.
  keep_field(m_rows, class_name(row.kind));
  keep_field(m_rows, row.iso_date.view());
  keep_field(m_rows, row.amount);
  // Any other mark in the cleared field is kept as an empty field.
  keep_field(m_rows, row.cleared == "X" ? "X" : "");
  keep_field(m_rows, row.payee_whole);
  keep_field(m_rows, row.has_xmit ? row.confirmation : std::string_view());
  keep_field(m_rows, row.has_xmit ? row.transmitted_on.view() : std::string_view());
  keep_field(m_rows, lead_text);
  keep_field(m_rows, stopped ? row.stop_note : std::string_view());
}

std::vector<lead_bar> html_page::lead_bars() const {
  std::vector<lead_bar> bars;
  // Lead times below zero share one bar, which stands first and only when there are such payments.
  if (m_lead_below_zero > 0) {
    bars.push_back({"&lt;0", m_lead_below_zero});
  }
  std::size_t last =
      std::min<std::size_t>(static_cast<std::size_t>(m_longest_lead), k_lead_bars - 1);
  // Days between 0 and the longest that no payment had get a bar of 0, so the axis has no gaps.
  for (std::size_t days = 0; days <= last; ++days) {
    // The last bar is marked "+" only when something longer was counted into it; a longest lead
    // time of exactly k_lead_bars - 1 days leaves it a plain number.
    bool gathers = days == k_lead_bars - 1 && m_longest_lead > static_cast<int>(days);
    bars.push_back({std::to_string(days) + (gathers ? "+" : ""), m_lead[days]});
  }
  return bars;
}

void html_page::month(const month_block& block) {
  // A fee takes few values, and an export can have a month for every few
  // records: the last one's cents are kept.
  if (block.fee != m_last_fee) {
    m_last_fee = block.fee;
    m_last_fee_cents = printed_cents(block.fee);
  }
  // Each block is rounded to cents before it is added, so the totals are the sums of the figures
  // as printed.
  m_fee_cents += m_last_fee_cents;
  m_months_total_cents += printed_cents(block.total);
  m_months_count += block.count;
  ++m_month_blocks;
  if (std::optional<month_number> month = month_of_label(block.label)) {
    bool first_block = m_calendar.add(*month, static_cast<double>(block.total), block.count,
                                      static_cast<double>(block.fee));
    // Stays true once a month has come a second time, which is what brings the note on date order.
    m_month_repeats = m_month_repeats || !first_block;
  } else {
    ++m_undated_blocks;
  }
  // Tested only after the sums and the calendar have taken the block, so one left out of the table
  // still counts in the total row and the charts.
  if (m_months.size() == k_page_months) {
    ++m_months_left_out;
    return;
  }
  m_months.push_back({std::string(block.label), block});
  // The label now lives in a string of the entry's own; the one inside the figures is emptied so
  // that it does not go on pointing to the caller's text.
  m_months.back().figures.label = {};
}

void html_page::lead_time(std::int16_t days) {
  if (days < 0) {
    ++m_lead_below_zero;
    return;
  }
  // The longest is kept uncapped while the count below goes into the last slot at most; lead_bars
  // needs both to know whether that slot gathers longer times.
  m_longest_lead = std::max(m_longest_lead, days);
  ++m_lead[std::min<std::size_t>(static_cast<std::size_t>(days), k_lead_bars - 1)];
}

// Returns whether a further row may still be kept. The row that fills the last place is itself
// kept and yet gives false.
bool html_page::row(const detail_row& row) {
  // The rows are kept in the order of the report: once one is left out, so
  // is every later one. The room counts each as the CSV file writes it.
  if (!m_rows_full) {
    char csv[k_csv_row_room];
    auto csv_size = static_cast<std::size_t>(put_csv_row(csv, row) - csv);
    // A row that ends exactly at the limit still fits. One that does not sets the flag for good,
    // even if a shorter row after it would have had room.
    m_rows_full = m_rows_csv_bytes + csv_size > k_page_detail_bytes;
    if (!m_rows_full) {
      m_rows_csv_bytes += csv_size;
      keep_row(row);
      m_rows_full = ++m_rows_kept == k_page_detail_rows;
      return !m_rows_full;
    }
  }
  ++m_rows_left_out;
  return false;
}

void html_page::rows_counted(std::uint32_t count) {
  // For rows that were only counted and not handed to `row`; they join the same note on lines left
  // out.
  m_rows_left_out += count;
}

void html_page::begin_listing(const run_totals& totals, const report_period& period) {
  m_period = period;
  m_first_iso = std::string(period.first_iso);
  m_last_iso = std::string(period.last_iso);
  // The dates were copied into strings just above. These views, and the pointer to the marks
  // below, are cleared so that the kept period refers to nothing of the caller's.
  m_period.first_iso = {};
  m_period.last_iso = {};
  m_period.first_date = {};
  m_period.last_date = {};
  // These two stand first on each page; the words of --mark follow, escaped because they are free
  // text.
  m_marks = "E-PMT, FIXED";
  if (period.marks != nullptr) {
    for (std::size_t i = 0; i < period.marks->size(); ++i) {
      m_marks += ", " + html_text(period.marks->word(i)) + " (--mark)";
    }
  }
  m_period.marks = nullptr;
  m_sent = totals.sent_count;
  m_pending = totals.pending_count;
  m_stopped = totals.stopped_count;
  m_paid = totals.elec_total;
  m_pending_total = totals.pending_total;
  m_lead_count = totals.lead_count;
  m_lead_average = totals.lead_average;
  m_lead_min = totals.lead_min;
  m_lead_max = totals.lead_max;
  // Has to come before advance_to, since month links are looked up while the charts and the table
  // are written.
  find_month_links();
  advance_to("payee_chart");
}

void html_page::payee(const listing_line& line) {
  // The place goes up for each payee, kept or not, so it gives the listing's order later and
  // settles which of two equal amounts stays.
  m_payees.offer(m_listing_place++, line.name, line.pymts, line.amount);
}

void html_page::end_listing(const listing_totals& totals) {
  // The count and the totals row are set before anything is written, because the caption, the
  // table's foot and the note on payees left out read them.
  m_payee_count = totals.payees;
  m_payee_totals = "<tfoot><tr><th scope=\"row\">Payees: " + grouped_count(totals.payees) +
                   "</th>" + cell(grouped_count(totals.payments), true) +
                   cell(grouped(money(static_cast<double>(totals.total))), true) + "</tr></tfoot>";
  // begin_listing stopped behind this slot and left it empty, as the payees were not known then;
  // it is filled by hand before the walk goes on.
  fill("payee_chart");
  advance_to("usage_notes");
}

void html_page::notes(const usage_notes& notes) {
  using namespace note_text;
  auto label = [](std::string_view text) { return note_label(text); };
  auto share = [](double percent, std::string_view of) {
    // A share over the whole counts payments that are no debits.
    return percent > 100.0 ? std::string("none")
                           : formatted("%.0f%%", percent) +
                                 std::string(of.substr(0, of.find_last_not_of('.') + 1));
  };
  auto days = [](std::string figure) { return figure + std::string(k_days); };
  // The wording is cut before its "$", because `dollars` brings its own, behind the sign where
  // there is one.
  std::string totaling(k_totaling.substr(0, k_totaling.find('$')));
  std::string none = "none";
  std::string rows;
  rows += note_row(label(k_records),
                   grouped_count(notes.records_scanned) + std::string(k_records_unit));
  rows += note_row(label(k_credits),
                   grouped_count(notes.credit_count) + totaling + dollars(notes.credit_total));
  rows += note_row(label(k_debits),
                   grouped_count(notes.debit_count) + totaling + dollars(notes.debit_total));
  rows += note_row(label(k_payment_share),
                   share(static_cast<double>(notes.payment_share), k_payment_share_of));
  rows += note_row(label(k_dollar_share),
                   share(static_cast<double>(notes.dollar_share), k_dollar_share_of));
  // Without a payment the average, the smallest and the largest have no meaning, so the rows stay
  // and say none. The lead times below are treated alike.
  bool any = notes.any_payment;
  rows += note_row(label(k_average), any ? dollars(notes.average) : none);
  rows += note_row(label(k_smallest), any ? dollars(notes.smallest) : none);
  rows += note_row(label(k_largest), any ? dollars(notes.largest) : none);
  bool leads = notes.any_lead_time;
  rows += note_row(label(k_lead_average), leads ? days(grouped_count(notes.lead_average)) : none);
  rows += note_row(label(k_lead_min), leads ? days(formatted("%d", notes.lead_min)) : none);
  rows += note_row(label(k_lead_max), leads ? days(formatted("%d", notes.lead_max)) : none);
  if (notes.stopped_count > 0) {
    rows += note_row(label(k_stopped_count), grouped_count(notes.stopped_count));
    rows += note_row(label(k_stopped_share),
                     formatted("%.1f%%", static_cast<double>(notes.stopped_share)));
  } else {
    rows += note_row("Stopped E-PMTs", k_none_stopped);
  }
  // The walk stands just behind the usage_notes slot, so the rows have to be written before it
  // moves on.
  write_text(rows);
  advance_to("whole");
}

void html_page::finish() {
  // No slot has an empty name, so this writes the rest of the template. From then on m_template_at
  // is the template's size and the page gets no notice of being cut short.
  advance_to({});
}

}  // namespace tolb

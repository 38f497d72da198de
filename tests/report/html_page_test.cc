// SPDX-License-Identifier: MIT
#include "tolb/html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "report/html_figures.h"
#include "report/html_text.h"
#include "run/run_state.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// Well-formed UTF-8 passes through unchanged. Bytes that form no valid sequence are read singly as
// Windows-1252, so the cut pair E2 82 becomes U+00E2 and U+201A. Control bytes other than the tab
// become U+FFFD.
TEST(html_text, is_valid_utf8_and_escaped_whatever_the_bytes) {
  struct case_ {
    std::string bytes;
    std::string want;
  };
  const case_ cases[] = {
      {"A&B <C> \"D\" 'E'", "A&amp;B &lt;C&gt; &quot;D&quot; &#39;E&#39;"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xB0", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xB0"},
      // Windows-1252: 0xC9 and 0xE9 are accented letters, 0x80 the euro sign.
      {"\xC9LECTRICIT\xC9 caf\xE9 \x80", "\xC3\x89LECTRICIT\xC3\x89 caf\xC3\xA9 \xE2\x82\xAC"},
      // The five bytes the code page leaves unassigned.
      {"\x81\x8D\x8F\x90\x9D", std::string(5, '\0')},
      // An overlong form, a surrogate and a cut sequence are not UTF-8.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      {"\xF5\x80", "\xC3\xB5\xE2\x82\xAC"},
      {"tab\there\x01\x7F", "tab\there\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string want = c.want;
    // Five NUL bytes are only a marker in the table. It is swapped here for five U+FFFD
    // characters, one for each unassigned byte.
    if (want == std::string(5, '\0')) {
      want.clear();
      for (int i = 0; i < 5; ++i) {
        want += "\xEF\xBF\xBD";
      }
    }
    EXPECT_EQ(html_text(c.bytes), want);
  }
}

TEST(html_text, css_strings_hold_no_quote_backslash_or_tag) {
  // A CSS hex escape ends at the space behind it. Without that space the "b" after the quote and
  // the "c" after the backslash would be read as further hex digits. Escaping "<" keeps a name
  // from closing the style element.
  EXPECT_EQ(css_string_text("a\"b\\c</style>\xC9"), "a\\22 b\\5c c\\3c /style>\xC3\x89");
}

// Grouping works on text that is already printed: only the whole part gets commas, while sign,
// cents and leading spaces stay where they are. A text that is not a plain number comes back as it
// was.
TEST(html_figures, digits_are_grouped_and_other_texts_kept) {
  const std::pair<std::string, std::string> cases[] = {
      {"0.00", "0.00"},
      {"999.99", "999.99"},
      {"1000.00", "1,000.00"},
      {"-31272.41", "-31,272.41"},
      {"123456789.01", "123,456,789.01"},
      {"1200", "1,200"},
      {"  887.14", "  887.14"},
      {"", ""},
      {"12a45", "12a45"},
      {"-", "-"},
      {"1.", "1."},
  };
  for (const auto& [printed, want] : cases) {
    EXPECT_EQ(grouped(printed), want) << printed;
  }
  EXPECT_EQ(grouped_dollars(-1234.5), "-$1,234.50");
  // An amount that rounds to zero loses its sign, so this is not "-$0.00".
  EXPECT_EQ(grouped_dollars(-0.001), "$0.00");
  EXPECT_EQ(grouped_count(1000000), "1,000,000");
}

// A label is two characters of month, padded with a space or a zero, then a two-digit year. Years
// up to 49 belong to 20xx and years from 50 to 19xx, as the cases for 12/49 and 01/50 show.
TEST(html_figures, months_are_read_from_labels_and_iso_dates) {
  const std::pair<std::string, std::string> labels[] = {
      {" 1/93", "1993-01"}, {"11/92", "1992-11"}, {"12/49", "2049-12"}, {"01/50", "1950-01"},
      {"13/93", ""},        {" 0/93", ""},        {"1/9", ""},          {"", ""},
      {"ab/cd", ""},
  };
  for (const auto& [label, want] : labels) {
    std::optional<month_number> month = month_of_label(label);
    // A refused label gives no month, shown here as "", so that good and bad labels can share one
    // table.
    EXPECT_EQ(month ? iso_month(*month) : "", want) << label;
  }
  EXPECT_EQ(month_of_iso_date("1993-01-15"), month_of_label(" 1/93"));
  EXPECT_FALSE(month_of_iso_date(""));
  EXPECT_FALSE(month_of_iso_date("1993-13-01"));
}

// In each case the step is the smallest allowed one that reaches the largest value in at most five
// steps. For 7, steps of 1 would need seven, so it is 2 with four steps and a top of 8. For a
// count of 12, 2.5 is ruled out as not whole, which leaves 5 and a top of 15.
TEST(html_figures, axes_step_evenly_by_1_2_2_5_or_5_and_whole_for_counts) {
  struct case_ {
    double largest;
    bool whole;
    double step;
    int steps;
    std::string top_label;
  };
  const case_ cases[] = {
      {0.0, true, 1.0, 1, "1"},
      {1.0, true, 1.0, 1, "1"},
      {3.0, true, 1.0, 3, "3"},
      {7.0, true, 2.0, 4, "8"},
      {12.0, true, 5.0, 3, "15"},
      {56.0, true, 20.0, 3, "60"},
      {1250.0, true, 250.0, 5, "1,250"},
      {13.45, false, 5.0, 3, "15"},
      {0.8, false, 0.2, 4, "0.8"},
      {1.1, false, 0.25, 5, "1.25"},
      {31272.41, false, 10000.0, 4, "40k"},
      {1234567.0, false, 250000.0, 5, "1.25M"},
      {98765432.0, false, 20000000.0, 5, "100M"},
      {12500.0, false, 2500.0, 5, "12.5k"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.largest);
    axis_scale scale = axis_for(c.largest, c.whole);
    // Steps are compared exactly, so a step such as 0.2 must come out as the same double as the
    // literal, not merely close to it.
    EXPECT_EQ(scale.step, c.step);
    EXPECT_EQ(scale.steps, c.steps);
    // The top must reach the largest value, or a bar would rise past its axis.
    EXPECT_GE(scale.top(), c.largest);
    EXPECT_EQ(axis_label(scale.top(), scale), c.top_label);
    // Zero is written bare even where the top label of the same scale carries "k" or "M".
    EXPECT_EQ(axis_label(0.0, scale), "0");
  }
}

// With room for three, P0 to P2 fill it, P3 pushes out P2 (1.0), P4 pushes out P0 (5.0) and P5
// pushes out P4 (7.0). P6 is too small to enter. The three left all have 9.0, and the earliest of
// equals ranks first.
TEST(largest_payees, keeps_the_largest_in_the_listings_order_earlier_ones_on_ties) {
  largest_payees kept(3);
  const float amounts[] = {5.0f, 9.0f, 1.0f, 9.0f, 7.0f, 9.0f, 0.5f};
  for (std::int64_t i = 0; i < 7; ++i) {
    std::string name = "P";
    name += std::to_string(i);
    kept.offer(i, name, 1, amounts[i]);
  }
  std::string order;
  for (const page_payee& one : kept.in_listing_order()) {
    order += one.name + " ";
  }
  EXPECT_EQ(order, "P1 P3 P5 ");
  EXPECT_EQ(kept.largest_first().front().name, "P1");
}

// A page written into the fake files, fed by hand.
struct page_fixture : ::testing::Test {
  // Declared before the page so that it is destroyed after it: a page let go unfinished still
  // writes its notice into these files from its destructor.
  testing::fake_files files;
  // Held by pointer so that a test can end the page's life midway with reset() and then read what
  // its destruction wrote.
  std::unique_ptr<html_page> page = std::make_unique<html_page>();
  run_totals totals;
  payment_marks marks;
  report_period period;

  void SetUp() override {
    report_open_result opened = files.open_further_output("p.html");
    page->attach(std::move(opened.file));
    // The name holds "<", ">" and quotes on purpose, since it ends up both in HTML text and in a
    // CSS string, which are escaped differently.
    page->begin("a<b>\"c\".qif");
    period.run_date = {2026, 3, 4};
    period.first_iso = "1993-01-15";
    period.last_iso = "1993-02-15";
    // Both end days count: 31 days from January 15 to February 15, plus one.
    period.day_count = 32;
  }
  void list(std::int64_t payees) {
    for (std::int64_t i = 0; i < payees; ++i) {
      std::string name = "PAYEE " + std::to_string(i);
      // Amounts run from 0 to 1999 and then start over, so payees 2,000 apart tie.
      page->payee({name, 1, static_cast<float>(i % 2000)});
    }
  }
  // Takes the page through its closing calls in order: begin_listing, the payees, end_listing,
  // notes, finish, close. Months, lead times and detail rows are fed before this call. It returns
  // the text as it stands after the close, with the page object still alive.
  std::string finish(std::int64_t payees = 1) {
    // The period holds a pointer, so the marks must outlive its use. Names added to the fixture's
    // marks before this call show on the page.
    period.marks = &marks;
    page->begin_listing(totals, period);
    if (payees == 1) {
      page->payee({"AT&T \"LONG\" <DISTANCE>", 2, 84.5f});
    } else {
      list(payees);
    }
    // Only the number of payees follows the argument; the payments and the total stay 2 and 84.5
    // however long the list is.
    page->end_listing({payees, 2, 84.5f});
    page->notes(usage_notes{});
    page->finish();
    EXPECT_TRUE(page->close());
    return files.files["p.html"];
  }
  static std::size_t count(const std::string& in, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) {
      ++found;
    }
    return found;
  }
};

TEST_F(page_fixture, says_it_is_cut_short_only_when_let_go_unfinished) {
  // A stop lets the page go without finishing it: it keeps its head and a
  // heading, and says so.
  page.reset();
  std::string cut = files.files["p.html"];
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix.
  EXPECT_EQ(cut.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(cut.find("<h1>"), std::string::npos);
  EXPECT_NE(cut.find("<main>"), std::string::npos);
  EXPECT_NE(cut.find("This page is cut short"), std::string::npos);
  // The footer with this id is written by finish(), which never ran here.
  EXPECT_EQ(cut.find("id=\"whole\""), std::string::npos);
  EXPECT_NE(cut.find("<title>Electronic Payments Report: a&lt;b&gt;&quot;c&quot;.qif</title>"),
            std::string::npos);
  // The same name as in the title, this time with CSS hex escapes in place of entities.
  EXPECT_NE(cut.find("@bottom-left { content: \"a\\3c b>\\22 c\\22 .qif\";"), std::string::npos);
}

TEST_F(page_fixture, a_whole_page_says_nothing_of_being_cut_short_whatever_reads_it) {
  std::string html = finish();
  page.reset();
  // Read again after the page is gone, because destruction is when an unfinished page gets its
  // notice. A finished and closed one must add nothing then.
  html = files.files["p.html"];
  EXPECT_EQ(html.find("cut short"), std::string::npos);
  EXPECT_NE(html.find("<footer id=\"whole\">"), std::string::npos);
}

TEST_F(page_fixture, a_discarded_page_gets_no_notice_behind_a_failed_write) {
  // Without this call the reset below would append the notice, as it does for a page that is
  // merely let go.
  page->discard();
  page.reset();
  EXPECT_EQ(files.files["p.html"].find("cut short"), std::string::npos);
}

TEST_F(page_fixture, holds_no_script_no_other_host_and_escapes_names) {
  page->month({" 1/93", 1234.5f, 25, 13.45f, 0.538f});
  std::string html = finish();
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // This is stricter than having no links: even a namespace address on an svg element would fail
  // it.
  EXPECT_EQ(html.find("http"), std::string::npos);
  EXPECT_EQ(html.find("{{"), std::string::npos);
  EXPECT_NE(html.find("<td>AT&amp;T &quot;LONG&quot; &lt;DISTANCE&gt;</td>"), std::string::npos);
  // The amount is grouped and the last figure rounded to cents: 0.538 shows as 0.54.
  EXPECT_NE(html.find(">1993-01</td><td class=\"n\">1,234.50</td><td class=\"n\">25</td>"
                      "<td class=\"n\">13.45</td><td class=\"n\">0.54</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"date\">1993-01-15</span> through <span "
                      "class=\"date\">1993-02-15</span>, 32 days"),
            std::string::npos);
  EXPECT_NE(html.find("2026-03-04"), std::string::npos);
  EXPECT_FALSE(page->failed());
}

// The amount sent is derived, not given: 31,272.41 less the pending 857.33 is 30,415.08. The count
// paid, 167, is the 162 sent and the 5 pending; the 3 stopped payments stay out of it.
TEST_F(page_fixture, headline_parts_make_the_listings_total_and_starting_values_show_as_none) {
  totals.sent_count = 162;
  totals.pending_count = 5;
  totals.stopped_count = 3;
  totals.pending_total = 857.33f;
  totals.elec_total = 31272.41f;
  totals.elec_count = 167;
  // A share above 100 and the negative day count below cannot be real results, so the page must
  // leave both out instead of printing them.
  totals.elec_share = 250.0f;
  period.day_count = -29014;
  std::string html = finish();
  EXPECT_NE(html.find("id=\"paid-amount\">$31,272.41<"), std::string::npos);
  EXPECT_NE(html.find("id=\"sent-amount\">$30,415.08<"), std::string::npos);
  EXPECT_NE(html.find("id=\"pending-amount\">$857.33<"), std::string::npos);
  EXPECT_NE(html.find("id=\"paid-count\">167<"), std::string::npos);
  EXPECT_NE(html.find("id=\"stopped-count\">3<"), std::string::npos);
  // No lead time was counted: its starting values never show.
  EXPECT_EQ(html.find("10000"), std::string::npos);
  EXPECT_EQ(html.find("29014"), std::string::npos);
  EXPECT_EQ(html.find("250%"), std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">Minimum lead-time</th><td>none</td>"), std::string::npos);
  // The closing tag follows the last date directly, so no ", N days" was written for the negative
  // count.
  EXPECT_NE(html.find("1993-02-15</span></dd>"), std::string::npos);
}

TEST_F(page_fixture, names_the_marks_and_the_fee_rate_caution) {
  std::string plain = finish();
  EXPECT_NE(plain.find("<dd>E-PMT, FIXED</dd>"), std::string::npos);
  EXPECT_EQ(plain.find("Caution"), std::string::npos);

  // The first page is already finished, so the added marks need a page and a file of their own.
  // The files come first here too, to outlive the page.
  testing::fake_files more;
  html_page marked;
  marked.attach(more.open_further_output("q.html").file);
  marked.begin("x.qif");
  // Added only after the first page was made, which is why that one names just the two built-in
  // marks. Names added this way carry "(--mark)" and are escaped.
  marks.add("EFT");
  marks.add("BILL<PAY>");
  period.marks = &marks;
  period.rates_stale = true;
  marked.begin_listing(totals, period);
  marked.end_listing({0, 0, 0.0f});
  marked.notes(usage_notes{});
  marked.finish();
  ASSERT_TRUE(marked.close());
  std::string html = more.files["q.html"];
  EXPECT_NE(html.find("<dd>E-PMT, FIXED, EFT (--mark), BILL&lt;PAY&gt; (--mark)</dd>"),
            std::string::npos);
  EXPECT_NE(html.find("Caution: Fee rates used in Tolb may now be out of date."),
            std::string::npos);
}

TEST_F(page_fixture, months_table_ends_with_a_total_and_tells_of_months_out_of_order) {
  page->month({" 1/93", 100.0f, 2, 9.95f, 4.975f});
  page->month({" 3/93", 50.25f, 1, 9.95f, 9.95f});
  // January comes back after March. The table keeps it as a third block, while the chart adds it
  // to the first: 100 + 1,000 in 2 + 3 payments.
  page->month({" 1/93", 1000.0f, 3, 9.95f, 3.32f});
  std::string html = finish();
  // The sums run over blocks, not distinct months: 100.00 + 50.25 + 1,000.00 is 1,150.25, and
  // three fees of 9.95 make 29.85.
  EXPECT_NE(html.find("<tfoot><tr><th scope=\"row\">Total, 3 blocks</th><td class=\"n\">$1,150.25"
                      "</td><td class=\"n\">6</td><td class=\"n\">$29.85</td>"),
            std::string::npos);
  EXPECT_NE(html.find("id=\"months-repeat\""), std::string::npos);
  // The chart takes January's two blocks together and shows February, a
  // month of no block, at zero.
  EXPECT_NE(html.find("<title>1993-01: paid $1,100.00 in 5 payments</title>"), std::string::npos);
  EXPECT_NE(html.find("<title>1993-02: paid $0.00 in 0 payments</title>"), std::string::npos);
  EXPECT_NE(html.find("<title>1993-03: paid $50.25 in 1 payment</title>"), std::string::npos);
  EXPECT_NE(html.find("$29.85</span>"), std::string::npos);
}

TEST_F(page_fixture, months_chart_shows_quarters_past_36_months_and_years_past_120) {
  struct case_ {
    int months;
    std::string first_bar;
    std::size_t bars;
  };
  // A partly filled quarter or year still gets a bar: 37 months make 12 quarters and one month, so
  // 13 bars, and 121 months make 10 years and one month, so 11.
  const case_ cases[] = {{36, "1980-01", 36},
                         {37, "1980 Q1", 13},
                         {120, "1980 Q1", 40},
                         {121, "1980", 11},
                         {1200, "1950", 100}};
  for (const case_& c : cases) {
    SCOPED_TRACE(c.months);
    testing::fake_files more;
    html_page long_page;
    long_page.attach(more.open_further_output("q.html").file);
    long_page.begin("x.qif");
    // Labels carry two-digit years, which cover 1950 to 2049 and no more. The 1,200 months fill
    // exactly that span, so they have to start in 1950.
    int first_year = c.months == 1200 ? 1950 : 1980;
    for (int i = 0; i < c.months; ++i) {
      char label[8];
      std::snprintf(label, sizeof label, "%2d/%02d", i % 12 + 1, (first_year + i / 12) % 100);
      long_page.month({label, 10.0f, 1, 9.95f, 9.95f});
    }
    long_page.begin_listing(totals, period);
    std::string html = more.files["q.html"];
    long_page.finish();
    ASSERT_TRUE(long_page.close());
    html = more.files["q.html"];
    std::size_t chart = html.find("id=\"months-chart-title\"");
    std::size_t end = html.find("</svg>", chart);
    // Cut down to this one chart, so that bars of the other charts are not counted with it.
    std::string svg = html.substr(chart, end - chart);
    EXPECT_EQ(count(svg, "<rect class=\"paid\""), c.bars);
    EXPECT_NE(svg.find("<title>" + c.first_bar + ": paid"), std::string::npos);
    // The fee is a chart of its own, never drawn on the amount's scale.
    EXPECT_EQ(count(svg, "class=\"fee\""), 0u);
    // Counted over the whole page: the fee chart lies outside the piece cut out above and has as
    // many bars as the amounts do.
    EXPECT_EQ(count(html, "<rect class=\"fee\""), c.bars);
  }
}

TEST_F(page_fixture, a_chart_with_nothing_to_show_is_one_sentence) {
  std::string html = finish();
  EXPECT_NE(html.find("<p class=\"no-chart\" id=\"lead-chart\">No payment has transmission data"),
            std::string::npos);
  EXPECT_NE(html.find("<p class=\"no-chart\" id=\"months-chart\">"), std::string::npos);
  // No months and no lead times were fed, but finish() lists one payee, so only that chart is
  // drawn.
  EXPECT_EQ(count(html, "<svg"), 1u);  // the payees'
}

TEST_F(page_fixture, shows_the_1000_largest_payees_in_the_listings_order_and_the_top_ten) {
  std::string html = finish(5000);
  std::size_t table = html.find("<table id=\"payees\">");
  // The room for 1,000 is filled by the amounts 1,500 to 1,999, two payees each. Payee 3500 has
  // amount 1,500 and gets in; payee 1499 just misses.
  EXPECT_EQ(count(html.substr(table), "<tr><td>PAYEE "), k_page_payees);
  EXPECT_NE(html.find("The report lists 4,000 more payees"), std::string::npos);
  // Amounts repeat every 2,000 payees: the two of each amount from 1,500 to
  // 1,999 are the largest.
  EXPECT_NE(html.find("<tr><td>PAYEE 3500</td>"), std::string::npos);
  EXPECT_EQ(html.find("<tr><td>PAYEE 1499</td>"), std::string::npos);
  // The table keeps the order of the listing, so 1500 comes before 3999 although its amount is
  // smaller.
  EXPECT_LT(html.find("<tr><td>PAYEE 1500</td>"), html.find("<tr><td>PAYEE 3999</td>"));
  std::size_t chart = html.find("id=\"payees-chart-title\"");
  ASSERT_LT(chart, table);
  std::string svg = html.substr(chart, html.find("</svg>", chart) - chart);
  EXPECT_EQ(count(svg, "<rect"), k_chart_payees);
  // The chart goes by size instead. Both have amount 1,999, and the earlier payee leads on a tie.
  EXPECT_LT(svg.find(">PAYEE 1999<"), svg.find(">PAYEE 3999<"));
}

// Bars run from 0 to the longest time seen, with empty days kept. Days below zero share one bar
// ahead of 0. Days from 14 up share the last bar, labelled "14" when it holds nothing longer and
// "14+" once it does, as with 14 and 300.
TEST_F(page_fixture, lead_bars_keep_days_of_none_and_gather_the_longest) {
  // Bars as "label=payments", one after the other.
  struct case_ {
    std::vector<std::int16_t> days;
    std::string want;
  };
  const std::string none_1_to_13 = "1=0 2=0 3=0 4=0 5=0 6=0 7=0 8=0 9=0 10=0 11=0 12=0 13=0 ";
  const case_ cases[] = {
      {{}, "0=0 "},
      {{0, 3, 3}, "0=1 1=0 2=0 3=2 "},
      {{-2, 1}, "&lt;0=1 0=0 1=1 "},
      {{14}, "0=0 " + none_1_to_13 + "14=1 "},
      {{14, 300, 0}, "0=1 " + none_1_to_13 + "14+=2 "},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.want);
    // Never attached to a file: the bars come from the counted days alone.
    html_page fresh;
    for (std::int16_t days : c.days) {
      fresh.lead_time(days);
    }
    std::string got;
    // The labels arrive already escaped for HTML, which is why the table expects "&lt;0".
    for (const lead_bar& bar : fresh.lead_bars()) {
      got += bar.label + "=" + std::to_string(bar.payments) + " ";
    }
    EXPECT_EQ(got, c.want);
  }
  page->lead_time(0);
  page->lead_time(2);
  std::string html = finish();
  EXPECT_NE(html.find("<title>0 days: 1 payment</title>"), std::string::npos);
  // A day of none keeps its bar, its figures and its label.
  EXPECT_NE(html.find("<title>1 day: 0 payments</title>"), std::string::npos);
  EXPECT_NE(html.find("text-anchor=\"middle\">1</text>"), std::string::npos);
  EXPECT_NE(html.find(">Payments</text>"), std::string::npos);
}

// The text gets no terminator, so the size alone tells its length. An empty date gives size 0,
// meaning no date. The date must fit the field, since the size is taken from the argument and not
// from what was copied.
iso_date_text iso(std::string_view date) {
  iso_date_text text{};
  date.copy(text.text, sizeof text.text);
  text.size = static_cast<std::uint8_t>(date.size());
  return text;
}

// The kind keeps its initial value, which the page shows as transmitted. Tests that want another
// class set it themselves.
detail_row transmitted_row(std::string_view date, std::string_view payee) {
  detail_row row{};
  row.iso_date = iso(date);
  row.amount = "1.00";
  row.payee_whole = payee;
  return row;
}

TEST_F(page_fixture, detail_rows_are_capped_and_the_rest_counted) {
  detail_row row = transmitted_row("1993-01-15", "A, \"B\"");
  row.amount = "1210.00";
  row.cleared = "X";
  row.has_xmit = true;
  row.confirmation = "123-4";
  row.transmitted_on = iso("1993-01-10");
  row.lead_time = 4;
  // 10,003 rows, past the cap only counted.
  for (std::uint32_t i = 0; i + 1 < k_page_detail_rows; ++i) {
    EXPECT_TRUE(page->row(row));
  }
  // This row fills the cap: it is still kept, but the false tells the caller that no more are
  // wanted. The next one is left out. With the two counted below, that makes the three the page
  // reports.
  EXPECT_FALSE(page->row(row));
  EXPECT_FALSE(page->row(row));
  page->rows_counted(2);
  std::string html = finish();
  EXPECT_EQ(count(html, "<td>transmitted</td>"), k_page_detail_rows);
  EXPECT_NE(html.find("3 more detail lines are left out here; --csv writes them all."),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">1,210.00</td><td>X</td><td>A, &quot;B&quot;</td>"
                      "<td class=\"confirm\">123-4</td><td class=\"date\">1993-01-10</td>"
                      "<td class=\"n\">4</td><td></td></tr>"),
            std::string::npos);
}

TEST_F(page_fixture, detail_rows_past_their_room_are_left_out) {
  // Rows of the longest texts, each byte three in the CSV file's UTF-8,
  // fill the room before the cap.
  std::string payee(96, '\x80');
  std::string note(49, '\x80');
  detail_row row = transmitted_row("1993-01-15", payee);
  row.kind = payment_class::stopped;
  row.stop_note = note;
  std::uint32_t kept = 0;
  // Here the row that gets false is itself dropped, unlike the row that reaches the cap, so the
  // page reports one line left out and shows exactly the rows counted in this loop.
  while (page->row(row)) {
    ++kept;
  }
  EXPECT_LT(kept, k_page_detail_rows);
  EXPECT_GT(kept, k_page_detail_rows / 2);
  std::string html = finish();
  EXPECT_EQ(count(html, "<td>stopped</td>"), kept);
  EXPECT_NE(html.find("1 more detail lines are left out here"), std::string::npos);
}

TEST_F(page_fixture, a_months_bar_and_row_link_to_its_first_detail_row) {
  // A row without a date belongs to no month. It shows in the table but must not become the target
  // of a link.
  detail_row stopped = transmitted_row("", "P");
  stopped.kind = payment_class::stopped;
  stopped.amount = "0.00";
  stopped.stop_note = "NOTE";
  page->row(stopped);
  page->row(transmitted_row("1993-03-02", "P"));
  page->row(transmitted_row("1993-03-09", "P"));
  // January has a block but no dated detail row, so its entry stays plain text; a link would lead
  // nowhere.
  page->month({" 1/93", 0.0f, 0, 9.95f, 0.0f});
  page->month({" 3/93", 2.0f, 2, 9.95f, 4.975f});
  std::string html = finish();
  EXPECT_EQ(html.find("left out"), std::string::npos);
  EXPECT_NE(html.find("<td>NOTE</td>"), std::string::npos);
  // An id must be unique in a page, so only the first row of March carries it, although two rows
  // fall in that month.
  EXPECT_EQ(count(html, "id=\"d-1993-03\""), 1u);
  EXPECT_LT(html.find("id=\"d-1993-03\""), html.find("1993-03-09"));
  EXPECT_NE(html.find("<td class=\"date\"><a href=\"#d-1993-03\">1993-03</a></td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"date\">1993-01</td>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"#d-1993-03\" aria-label=\"1993-03: paid $2.00 in 2 "
                      "payments\"><rect class=\"paid\""),
            std::string::npos);
}

// The "'" that keeps a spreadsheet from reading a text as a formula is the
// CSV's own: the page shows the text as the export has it.
TEST_F(page_fixture, texts_show_without_the_csv_formula_guard) {
  detail_row sent = transmitted_row("1993-01-15", "=SUM(A1)");
  // With transmission data but no date or lead time set, the page shows an empty date and a lead
  // time of 0. The stopped row below has no such data, and its lead time cell stays empty.
  sent.has_xmit = true;
  sent.confirmation = "+12";
  page->row(sent);
  detail_row stopped = transmitted_row("1993-01-15", "'PLAIN");
  stopped.kind = payment_class::stopped;
  stopped.stop_note = "-NOTE";
  page->row(stopped);
  std::string html = finish();
  EXPECT_NE(html.find("<td>=SUM(A1)</td><td class=\"confirm\">+12</td><td class=\"date\"></td>"
                      "<td class=\"n\">0</td><td></td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>&#39;PLAIN</td><td class=\"confirm\"></td><td class=\"date\"></td>"
                      "<td class=\"n\"></td><td>-NOTE</td>"),
            std::string::npos);
}

}  // namespace
}  // namespace tolb

namespace tolb {
namespace {

// An export of many months, payees and lead times, with all three classes.
std::string mixed_export(int records) {
  std::string text = "!Type:Bank\n";
  char line[128];
  for (int i = 0; i < records; ++i) {
    // The month moves on every 300 records and returns to January after 3,600, while the year
    // stays 93. Longer exports therefore repeat months out of order.
    int month = 1 + (i / 300) % 12;
    int day = 1 + i % 28;
    std::snprintf(line, sizeof line, "D%2d/%2d/93\nT-%d.%02d\n", month, day, 10 + i % 500, i % 100);
    text += line;
    text += i % 11 == 0 ? "N>>>>>\n" : "NE-PMT\n";
    // The lone byte 0xC9 is not UTF-8 and "&" and "<" need escaping, so the names test decoding
    // and escaping in a full run. There are 97 different ones.
    std::snprintf(line, sizeof line, "PPAYEE \xC9%d & <CO>\n", i % 97);
    text += line;
    // For days past 9 the second date lies 0 to 8 days before the first, and otherwise it is the
    // same day. The condition keeps the subtraction from going below day 1.
    std::snprintf(line, sizeof line, "A%04d-%03d-1  %d/%d/93\n", i, i % 7, month,
                  day > 9 ? day - i % 9 : day);
    text += line;
    if (i % 53 == 0) {
      text += "M(Confirm: 77)\n";
    }
    text += "^\n";
  }
  return text;
}

TEST(html_page_run, page_is_alike_with_and_without_workers_and_shows_the_reports_months) {
  std::string text = mixed_export(5000);
  struct way {
    unsigned workers;
    bool csv;
  };
  // The first way, without workers or CSV, is the one the others are compared with. Neither
  // helpers nor a second output may change a byte of the page.
  const way ways[] = {{0, false}, {3, false}, {0, true}, {7, true}};
  std::string pages[std::size(ways)];
  std::string report;
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    testing::fake_platform fake;
    fake.services.scan_workers = ways[i].workers;
    fake.services.listing_workers = ways[i].workers;
    fake.files.files["a.qif"] = text;
    std::vector<std::string> arguments{"--html", "p.html"};
    if (ways[i].csv) {
      arguments.insert(arguments.end(), {"--csv", "p.csv"});
    }
    arguments.insert(arguments.end(), {"a.qif", "r.rpt"});
    ASSERT_EQ(fake.run(arguments), 0);
    pages[i] = fake.report("p.html");
    // Compared as a plain truth value, so a mismatch does not print two whole pages.
    EXPECT_TRUE(pages[i] == pages[0]);
    report = fake.report("r.rpt");
  }
  auto count = [](const std::string& in, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) {
      ++found;
    }
    return found;
  };
  const std::string& page = pages[0];
  EXPECT_NE(page.find("<footer id=\"whole\">"), std::string::npos);
  std::size_t months = count(report, "    Pymts: ");
  // 5,000 records make 16 full blocks of 300 and one of 200.
  EXPECT_EQ(months, 17u);  // 300 records a month
  std::size_t month_table = page.find("<table id=\"months\">");
  std::size_t payee_table = page.find("<table id=\"payees\">");
  // Only the part between the two tables is searched, because rows elsewhere on the page can hold
  // date cells too. This relies on the months table coming before the payees table.
  EXPECT_EQ(count(page.substr(month_table, payee_table - month_table), "<tr><td class=\"date\">"),
            months);
  EXPECT_EQ(count(page, "<tr><td>PAYEE \xC3\x89"), 97u);
  // Checked against the report of the last way instead of a fixed number. The 5,000 records stay
  // below the cap on detail rows, so none is missing from the page.
  EXPECT_EQ(count(page, "<td>pending</td>"), count(report, "<Not Transmitted>"));
  EXPECT_EQ(count(page, "<td>stopped</td>"), count(report, "Data Prior To Stop Pymt"));
}

}  // namespace
}  // namespace tolb

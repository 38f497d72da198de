// SPDX-License-Identifier: MIT
#include "tolb/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fake_platform.h"
#include "tolb/html_text.h"
#include "tolb/run_state.h"

namespace tolb {
namespace {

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
    if (want == std::string(5, '\0')) {
      want.clear();
      for (int i = 0; i < 5; ++i) {
        want += "\xEF\xBF\xBD";
      }
    }
    EXPECT_EQ(html_text(c.bytes), want);
  }
}

// A page written into the fake files, fed by hand.
struct page_fixture : ::testing::Test {
  testing::fake_files files;
  html_page page;
  run_totals totals;
  bool failed = false;

  void SetUp() override {
    report_open_result opened = files.open_further_output("p.html");
    page.attach(
        std::move(opened.file), [this] { failed = true; }, "a<b>.qif");
  }
  std::string finish() {
    report_period period;
    period.run_date = {2026, 3, 4};
    period.first_date = " 1/15/93";
    period.last_date = " 2/15/93";
    period.day_count = 32;
    page.begin_listing(totals, period);
    page.payee("AT&T \"LONG\" <DISTANCE>", 2, 84.5f);
    page.end_listing(1, 2, 84.5f);
    page.usage_notes(totals, 0.0L, 0.0f);
    page.finish();
    EXPECT_TRUE(page.close());
    return files.files["p.html"];
  }
};

TEST_F(page_fixture, is_whole_only_when_finished) {
  EXPECT_TRUE(page.close());
  std::string cut = files.files["p.html"];
  EXPECT_EQ(cut.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(cut.find("id=\"cut\""), std::string::npos);
  EXPECT_EQ(cut.find("id=\"whole\""), std::string::npos);
  EXPECT_NE(cut.find("<title>Electronic Payments Report: a&lt;b&gt;.qif</title>"),
            std::string::npos);
}

// The notice that the page is cut short stands at its top, and a rule of
// the page's style hides it once the element written last, after the usage
// notes, is there: each id as the elements carry it, the notice hidden.
TEST_F(page_fixture, the_style_hides_the_notice_only_once_the_last_element_is_there) {
  std::string html = finish();
  std::smatch notice;
  ASSERT_TRUE(std::regex_search(html, notice, std::regex("<p id=\"([^\"]+)\" class=\"cut\">")));
  std::smatch last;
  ASSERT_TRUE(std::regex_search(html, last, std::regex("<footer id=\"([^\"]+)\">")));
  EXPECT_LT(html.find(notice[0].str()), html.find("<h1"));
  EXPECT_GT(html.find(last[0].str()), html.find("id=\"notes\""));
  std::size_t style_start = html.find("<style>");
  std::size_t style_end = html.find("</style>");
  ASSERT_LT(style_start, style_end);
  std::string style = html.substr(style_start, style_end - style_start);
  // Rules as "selectors { declarations }", comments left out.
  style = std::regex_replace(style, std::regex("/\\*[^*]*\\*+([^/*][^*]*\\*+)*/"), "");
  std::regex rule("([^{}]+)\\{([^{}]*)\\}");
  std::regex hides("(^|;)\\s*display\\s*:\\s*none\\s*(;|$)");
  const std::string wanted = ":has(#" + last[1].str() + ") #" + notice[1].str();
  bool found = false;
  for (auto it = std::sregex_iterator(style.begin(), style.end(), rule);
       it != std::sregex_iterator(); ++it) {
    std::string selectors = (*it)[1].str();
    std::string declarations = (*it)[2].str();
    std::string trimmed = std::regex_replace(selectors, std::regex("^\\s+|\\s+$"), "");
    if (trimmed.size() >= wanted.size() &&
        trimmed.compare(trimmed.size() - wanted.size(), wanted.size(), wanted) == 0 &&
        std::regex_search(declarations, hides)) {
      found = true;
    }
  }
  EXPECT_TRUE(found) << "no rule \"..." << wanted << " { display: none }\" in\n" << style;
}

TEST_F(page_fixture, holds_no_script_no_other_host_and_escapes_names) {
  page.month(" 1/93", 1234.5f, 25, 13.45f, 0.538f);
  std::string html = finish();
  EXPECT_NE(html.find("id=\"whole\""), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
  EXPECT_EQ(html.find("{{"), std::string::npos);
  EXPECT_NE(html.find("<td>AT&amp;T &quot;LONG&quot; &lt;DISTANCE&gt;</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">1234.50</td><td class=\"n\">25</td>"
                      "<td class=\"n\">13.45</td><td class=\"n\">0.54</td>"),
            std::string::npos);
  EXPECT_NE(html.find("1/15/93 through  2/15/93, 32 days"), std::string::npos);
  EXPECT_NE(html.find("2026-03-04"), std::string::npos);
  EXPECT_FALSE(failed);
}

TEST_F(page_fixture, month_chart_keeps_a_month_of_nothing_with_its_figures) {
  page.month(" 1/93", 100.0f, 2, 9.95f, 4.975f);
  page.month(" 2/93", 0.0f, 0, 9.95f, 0.0f);
  page.month(" 3/93", 50.25f, 1, 9.95f, 9.95f);
  std::string html = finish();
  EXPECT_NE(html.find("role=\"img\""), std::string::npos);
  EXPECT_NE(html.find("<title> 2/93: paid $0.00 in 0 payments; estimated fee $9.95, $0.00 a "
                      "payment</title>"),
            std::string::npos);
  EXPECT_NE(html.find(">Amount paid ($)</text>"), std::string::npos);
  EXPECT_NE(html.find(">Estimated fee ($)</text>"), std::string::npos);
  EXPECT_NE(html.find(">Month</text>"), std::string::npos);
  // Three months, each with its label under the axis, in order.
  std::size_t first = html.find("text-anchor=\"middle\"> 1/93</text>");
  std::size_t second = html.find("text-anchor=\"middle\"> 2/93</text>");
  std::size_t third = html.find("text-anchor=\"middle\"> 3/93</text>");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // The headline's fees are the months' as printed: 3 x 9.95.
  EXPECT_NE(html.find("$29.85</span><span class=\"name\">estimated fees"), std::string::npos);
}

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
    html_page fresh;
    for (std::int16_t days : c.days) {
      fresh.lead_time(days);
    }
    std::string got;
    for (const lead_bar& bar : fresh.lead_bars()) {
      got += bar.label + "=" + std::to_string(bar.payments) + " ";
    }
    EXPECT_EQ(got, c.want);
  }
  page.lead_time(0);
  page.lead_time(2);
  std::string html = finish();
  EXPECT_NE(html.find("<title>0 days: 1 payment</title>"), std::string::npos);
  // A day of none keeps its bar, its figures and its label.
  EXPECT_NE(html.find("<title>1 day: 0 payments</title>"), std::string::npos);
  EXPECT_NE(html.find("text-anchor=\"middle\">1</text>"), std::string::npos);
  EXPECT_NE(html.find(">Payments</text>"), std::string::npos);
}

TEST_F(page_fixture, detail_rows_are_capped_and_the_rest_counted) {
  const std::string row = "transmitted,1993-01-15,10.00,X,\"A, \"\"B\"\"\",123,1993-01-10,4,\r\n";
  std::string batch;
  for (int i = 0; i < 7; ++i) {
    batch += row;
  }
  // 10,003 rows in batches of 7, the last crossing the cap; past it, rows
  // are only counted.
  for (int i = 0; i < 1428; ++i) {
    EXPECT_TRUE(page.detail_rows(batch, 7));
  }
  EXPECT_FALSE(page.detail_rows(batch, 7));
  EXPECT_FALSE(page.detail_rows({}, 2));
  std::string html = finish();
  std::size_t rows = 0;
  for (std::size_t at = html.find("<tr><td>transmitted</td>"); at != std::string::npos;
       at = html.find("<tr><td>transmitted</td>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, k_page_detail_rows);
  EXPECT_NE(html.find("5 more detail lines are left out here; --csv writes them all."),
            std::string::npos);
  EXPECT_NE(html.find("<td>A, &quot;B&quot;</td><td>123</td><td>1993-01-10</td>"
                      "<td class=\"n\">4</td><td></td></tr>"),
            std::string::npos);
}

TEST_F(page_fixture, no_line_tells_of_rows_left_out_below_the_cap) {
  page.detail_rows("stopped,1993-01-15,0.00,,P,,,,NOTE\r\n", 1);
  std::string html = finish();
  EXPECT_EQ(html.find("left out"), std::string::npos);
  EXPECT_NE(html.find("<td>NOTE</td>"), std::string::npos);
}

// The "'" that keeps a spreadsheet from reading a text as a formula is the
// CSV's own: the page shows the text as the export has it.
TEST_F(page_fixture, texts_show_without_the_csv_formula_guard) {
  page.detail_rows(
      "stopped,1993-01-15,0.00,,'=SUM(A1),'+12,,,'-NOTE\r\n"
      "stopped,1993-01-15,0.00,,'PLAIN,'x,,,'\r\n",
      2);
  std::string html = finish();
  EXPECT_NE(html.find("<td>=SUM(A1)</td><td>+12</td><td></td><td class=\"n\"></td><td>-NOTE</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>&#39;PLAIN</td><td>&#39;x</td>"), std::string::npos);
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
    int month = 1 + (i / 300) % 12;
    int day = 1 + i % 28;
    std::snprintf(line, sizeof line, "D%2d/%2d/93\nT-%d.%02d\n", month, day, 10 + i % 500, i % 100);
    text += line;
    text += i % 11 == 0 ? "N>>>>>\n" : "NE-PMT\n";
    std::snprintf(line, sizeof line, "PPAYEE \xC9%d & <CO>\n", i % 97);
    text += line;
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
  const way ways[] = {{0, false}, {3, false}, {0, true}, {7, true}};
  std::string pages[std::size(ways)];
  std::string report;
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    testing::fake_platform fake;
    fake.services.scan_workers = ways[i].workers;
    fake.files.files["a.qif"] = text;
    std::vector<std::string> arguments{"--html", "p.html"};
    if (ways[i].csv) {
      arguments.insert(arguments.end(), {"--csv", "p.csv"});
    }
    arguments.insert(arguments.end(), {"a.qif", "r.rpt"});
    ASSERT_EQ(fake.run(arguments), 0);
    pages[i] = fake.report("p.html");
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
  EXPECT_EQ(months, 17u);  // 300 records a month
  std::size_t month_table = page.find("<table id=\"months\">");
  std::size_t payee_table = page.find("<table id=\"payees\">");
  EXPECT_EQ(count(page.substr(month_table, payee_table - month_table), "<tr><td>"), months);
  EXPECT_EQ(count(page, "<tr><td>PAYEE \xC3\x89"), 97u);
  EXPECT_EQ(count(page, "<tr><td>pending</td>"), count(report, "<Not Transmitted>"));
  EXPECT_EQ(count(page, "<tr><td>stopped</td>"), count(report, "Data Prior To Stop Pymt"));
}

}  // namespace
}  // namespace tolb

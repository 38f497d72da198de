// SPDX-License-Identifier: MIT
#include "tolb/report_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace tolb {
namespace {

// The report's line ends as stored: every line feed becomes CR LF.
std::string crlf(const std::string& text) {
  std::string stored;
  // A carriage return already in the text is kept, so "\r\n" would come out as "\r\r\n"; the
  // expected texts are therefore written with bare line feeds.
  for (char c : text) {
    if (c == '\n') {
      stored += '\r';
    }
    stored += c;
  }
  return stored;
}

std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

// Each line begins with its line feed and the last has none after it, so the first entry, which
// brings its own "\n", goes directly under the dashes.
const std::string k_headings =
    "\n\n  Pymt                                                 -Transmission Data-    "
    "\n  Date     Amount  C      Electronic Payee         Confirm#   Date   Lead Time"
    "\n--------  -------- -  ---------------------------  ----------------------------";

std::string detail_header(const std::string& date, int page) {
  // A later page first ends the last entry's line and then feeds the form; page 1 starts without a
  // form feed.
  std::string text = page > 1 ? "\n\f\n" : "";
  text += "\n\n" + spaces(24) + "Electronic Payments Report";
  // The page number fills two places: 9 gives "Page  9" and 10 gives "Page 10".
  text += "\n" + date + " " + spaces(61) + "Page " + (page < 10 ? " " : "") + std::to_string(page);
  return text + k_headings;
}

struct report_under_test {
  // Declared before the pages, which hold a pointer to its clock and write to its file: members
  // are destroyed in reverse order, so the pages go first.
  testing::fake_platform fake;
  report_pages pages;

  report_under_test() {
    pages.clock = &fake.clock;
    pages.attach(fake.files.open_report("r").file);
  }
  std::string text() {
    // Closing comes first, so that text still held in the pages' buffer reaches the file before it
    // is read. Tests therefore write nothing more after calling this.
    pages.close();
    return fake.report("r");
  }
};

// One date in its two printed forms: the detail header pads the year with a zero, the text kept
// for the summary with a blank, so 2005 gives "05" and " 5".
struct header_case {
  civil_date date;
  std::string detail_date;
  std::string today_text;
};

TEST(print_page_header, first_page_by_date) {
  // The expected years are what is left after taking off 1900 in the 1900s and 2000 otherwise:
  // 1993 gives 93, 2100 gives 100 and 1899 gives -101.
  const header_case cases[] = {
      {{1993, 1, 5}, " 1/ 5/93", " 1/ 5/93"},
      {{2000, 3, 7}, " 3/ 7/00", " 3/ 7/ 0"},
      {{2005, 3, 14}, " 3/14/05", " 3/14/ 5"},
      {{2026, 12, 22}, "12/22/26", "12/22/26"},
      // Years outside the two centuries keep whatever digits are left.
      {{2100, 1, 31}, " 1/31/100", " 1/31/100"},
      {{2009, 10, 1}, "10/ 1/09", "10/ 1/ 9"},
      {{1899, 7, 4}, " 7/ 4/-101", " 7/ 4/-101"},
      {{1996, 2, 29}, " 2/29/96", " 2/29/96"},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.detail_date);
    report_under_test report;
    report.fake.clock.date = c.date;
    // Counting no lines is enough to bring out the first header on fresh pages.
    count_lines(report.pages, 0);
    EXPECT_EQ(report.pages.today_text.view(), c.today_text);
    // The header's seven line feeds leave the dashes on line eight of the page, and that is where
    // counting goes on.
    EXPECT_EQ(report.pages.page_lines, 8);
    EXPECT_EQ(report.text(), crlf(detail_header(c.detail_date, 1)));
  }
}

TEST(count_lines, fifty_two_single_lines_per_page) {
  report_under_test report;
  count_lines(report.pages, 0);
  std::string want = detail_header(" 1/ 5/93", 1);
  // 105 entries fill two pages of 52 and leave one line on the third, which shows that a break
  // does not lose the entry after it.
  for (int entry = 1; entry <= 105; ++entry) {
    std::string line = "\nentry " + std::to_string(entry);
    report.pages.write(line);
    count_lines(report.pages, 1);
    want += line;
    // The header's 8 lines and 52 entries make 60, which already breaks the page: the next header
    // follows entry 52 at once and does not wait for entry 53.
    if (entry == 52 || entry == 104) {
      want += detail_header(" 1/ 5/93", entry == 52 ? 2 : 3);
    }
  }
  EXPECT_EQ(report.pages.page_number, 3);
  EXPECT_EQ(report.text(), crlf(want));
}

TEST(count_lines, a_block_crossing_the_limit_stays_whole) {
  report_under_test report;
  count_lines(report.pages, 0);
  for (int entry = 0; entry < 49; ++entry) {
    count_lines(report.pages, 1);
  }
  // 8 header lines and 49 entries: three short of the break at 60, so the block of four below
  // steps over the limit instead of meeting it.
  ASSERT_EQ(report.pages.page_lines, 57);
  count_lines(report.pages, 4);  // 61: the block stays, the header follows it
  EXPECT_EQ(report.pages.page_number, 2);
  // The line beyond 60 is not carried over; the new page starts from its header alone.
  EXPECT_EQ(report.pages.page_lines, 8);
}

TEST(count_lines, ninety_nine_always_breaks_to_the_summary) {
  report_under_test report;
  report.pages.period_first.assign(" 1/ 5/93");
  report.pages.period_last.assign(" 1/ 5/93");
  count_lines(report.pages, 0);
  // Set only after the first header, so that page 1 is a detail page and the next break takes the
  // summary header.
  report.pages.summary_mode = true;
  report.pages.summary_days = 1;
  count_lines(report.pages, 99);
  EXPECT_EQ(report.pages.page_number, 2);
  std::string summary = "\n\f\n\n" + spaces(23) + "Electronic Payments Summary" + "\n" +
                        spaces(24) + " 1/ 5/93 Through  1/ 5/93" + "\n" + spaces(28) +
                        "   1 Day Report" + "\n\n 1/ 5/93" + spaces(62) + "Page  2";
  EXPECT_EQ(report.text(), crlf(detail_header(" 1/ 5/93", 1) + summary));
}

TEST(print_summary_header, keeps_the_first_page_date_and_period) {
  report_under_test report;
  report.fake.clock.date = {2000, 3, 7};
  report.pages.period_first.assign("12/31/99");
  // Seven characters on purpose: the header sets the period's dates to the right in eight places,
  // so a second blank is expected after "Through".
  report.pages.period_last.assign("1/05/00");
  count_lines(report.pages, 0);
  report.fake.clock.date = {2000, 3, 8};  // past midnight: the summary keeps the first date
  report.pages.summary_mode = true;
  report.pages.summary_days = 6;
  // The break adds one, giving page 10, which fills both places of the page number.
  report.pages.page_number = 9;
  count_lines(report.pages, 99);
  std::string text = report.text();
  EXPECT_NE(text.find(crlf("\n" + spaces(24) + "12/31/99 Through  1/05/00\n" + spaces(28) +
                           "   6 Day Report\n\n 3/ 7/ 0" + spaces(62) + "Page 10")),
            std::string::npos);
}

TEST(print_summary_header, no_date_line_counts_no_days) {
  report_under_test report;
  // The period texts and the day count are left as they start; the header must still keep eight
  // blanks for each date and print a count of 0.
  count_lines(report.pages, 0);
  report.pages.summary_mode = true;
  count_lines(report.pages, 99);
  EXPECT_NE(report.text().find(crlf("\n" + spaces(24) + spaces(8) + " Through " + spaces(8) + "\n" +
                                    spaces(28) + "   0 Day Report")),
            std::string::npos);
}

TEST(print_page_header, later_pages_take_the_date_anew) {
  report_under_test report;
  count_lines(report.pages, 0);
  report.fake.clock.date = {1993, 1, 6};
  // 8 + 52 reaches 60 in a single call, so page 2 begins after the clock has moved on.
  count_lines(report.pages, 52);
  std::string text = report.text();
  EXPECT_NE(text.find(crlf(detail_header(" 1/ 6/93", 2))), std::string::npos);
  // Only the first page sets this text; the detail header above took the new date without changing
  // it.
  EXPECT_EQ(report.pages.today_text.view(), " 1/ 5/93");
}

// Lines of stored text with their ends, as the hot writers of the report
// hold them.
struct stored_lines {
  std::string text;
  // Each end is the offset just past its line, so line i runs from ends[i - 1], or from 0 for the
  // first, up to ends[i].
  std::vector<std::uint32_t> ends;
};

stored_lines lines_of_sizes(std::size_t count, std::size_t shortest, std::size_t longest) {
  stored_lines lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t size = shortest + (i * 7919) % (longest - shortest + 1);
    lines.text += "\r\n" + std::string(size - 2, static_cast<char>('a' + i % 26));
    lines.ends.push_back(static_cast<std::uint32_t>(lines.text.size()));
  }
  return lines;
}

// Lines written in pieces must give the report, its write-outs and its page
// state that writing them one by one gives, page headers and buffer ends
// falling among them anywhere.
TEST(write_counted_lines, writes_as_line_by_line_would) {
  struct shape {
    // The count is also the end index: lines from first up to count are written, not count lines
    // from first on. The room is what is reserved for a line and must hold the longest.
    std::size_t count, shortest, longest, room, first, lines_before;
    bool summary;
  };
  const shape shapes[] = {
      {30000, 20, 117, 128, 0, 0, true},    // the payee listing
      {30000, 60, 200, 256, 5, 17, false},  // detail lines, cut from the middle
      {9000, 127, 128, 128, 0, 51, true},   // every line as long as its room
      {5, 10, 12, 128, 1, 59, false},       // a header after the first line
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.count) + " lines from " + std::to_string(s.shortest));
    stored_lines lines = lines_of_sizes(s.count, s.shortest, s.longest);
    auto prepare = [&s](report_under_test& report) {
      report.fake.clock.date = {1993, 1, 5};
      report.pages.summary_mode = s.summary;
      count_lines(report.pages, 0);
      count_lines(report.pages, static_cast<std::int64_t>(s.lines_before));
    };
    report_under_test whole;
    prepare(whole);
    write_counted_lines(whole.pages, lines.text.data(), lines.ends.data(), s.first, s.count,
                        s.room);
    report_under_test single;
    prepare(single);
    for (std::size_t i = s.first; i < s.count; ++i) {
      std::size_t start = i == 0 ? 0 : lines.ends[i - 1];
      // Reserves the full room even for a shorter line and commits only the bytes used. The call
      // above is given the same room, so that both fill and empty the buffer at the same points.
      char* to = single.pages.reserve(s.room);
      std::memcpy(to, lines.text.data() + start, lines.ends[i] - start);
      single.pages.commit(to + (lines.ends[i] - start));
      count_lines(single.pages, 1);
    }
    EXPECT_EQ(whole.pages.page_number, single.pages.page_number);
    EXPECT_EQ(whole.pages.page_lines, single.pages.page_lines);
    // Compared before text() closes either report, so these are the writes made along the way.
    EXPECT_EQ(whole.fake.files.write_sizes, single.fake.files.write_sizes);
    EXPECT_EQ(whole.text(), single.text());
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "tolb/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace tolb {
namespace {

// Checks date handling from the bottom up: day numbers from plain figures, spans between two date
// texts, then the month keys and month changes read from such texts. The tables mix blank-padded,
// zero-padded and unpadded forms, since all of them must read as the same day. A failing row is
// named by its trace and the remaining rows still run.
TEST(day_number, worked_values) {
  EXPECT_EQ(day_number(1, 1, 1993), 106958);
  EXPECT_EQ(day_number(12, 31, 1993), 107322);
  EXPECT_EQ(day_number(2, 29, 2000), 109573);
  EXPECT_EQ(day_number(3, 1, 2000), 109574);
  // Month 0, day 0 of 2000 falls on 30 November 1999.
  EXPECT_EQ(day_number(0, 0, 2000), day_number(11, 30, 1999));
}

struct span_case {
  std::string later;
  std::string earlier;
  int want;
};

TEST(day_span, table) {
  const span_case cases[] = {
      {" 1/ 5/93", " 1/ 5/93", 1},
      {" 1/ 6/93", " 1/ 5/93", 2},
      {" 1/ 4/93", " 1/ 5/93", 0},
      {"01/05/93", " 1/ 5/93", 1},
      {"1/05/93", " 1/ 5/93", 1},
      {"1/05/93", "01/05/93", 1},
      {"12/31/93", " 1/01/93", 365},
      {" 1/01/94", " 1/01/93", 366},
      {" 3/01/00", " 2/28/00", 3},
      {" 1/01/00", "12/31/99", 2},
      {"12/31/49", " 1/01/50", 36525},  // 2049 against 1950, wrapped to 16 bits below
      // Four-digit years are read whole, in every form.
      {"01/15/2003", "01/14/2003", 2},
      {"1/15/2003", "1/15/03", 1},
      {" 1/15'2003", "01/15/03", 1},
      {"12/31/1999 PAID", "12/31/99", 1},
      {"01/01/2050", "12/31/2049", 2},
      // Positions beyond the end yield nothing: no digit counts as 0.
      {"", "", 1},
      {"1", "1", 1},
      {"*****", "*****", 1},
      {" 1/ 5/9", " 1/ 5/9", 1},
      {"12/31/93 and more text", "12/30/93", 2},
      // Texts that the fixed positions misread are read by their
      // separators, and the ISO form by its own.
      {"12/5/93", "12/ 5/93", 1},
      {"6/1/94", " 6/01/94", 1},
      {"6/1'94", " 6/ 1/94", 1},
      {"12/5/2003", "12/05/03", 1},
      {"2022-09-23", " 9/23/22", 1},
      {"2022-9-3", " 9/ 3/22", 1},
      {" 2022-09-23", " 9/23/22", 1},
      {"6/1/94", "5/31/94", 2},
      {"1/1/94", "12/31/93", 2},
      {"6-1-94", "6.1.94", 1},
      {" 6/ 1/ 94", " 6/ 1/94", 1},
      {"2/10/93 xyz", " 2/10/93", 1},
      // Not of either form: the fixed positions stand.
      {"1/5/993", "01/05/93", 1},
      {"6_1_94", "06/00/00", 1},
      {"6/1/9", "06/00/00", 1},
      {"6 1 94", "06/09/00", 1},
      {"123/1/94", "12/00/94", 1},
      {"2022/09/23", "20/02/09", 1},
  };
  for (const span_case& c : cases) {
    SCOPED_TRACE(c.later + " | " + c.earlier);
    int want = static_cast<std::int16_t>(static_cast<std::uint16_t>(c.want));
    EXPECT_EQ(day_span(c.later, c.earlier), want);
  }
}

TEST(day_span, today_text_reads_back) {
  // The year of today_text is padded with a blank, which is skipped.
  EXPECT_EQ(day_span(" 3/14/ 5", " 3/13/05"), 2);
  EXPECT_EQ(day_span(" 3/ 7/ 0", " 3/ 6/00"), 2);
}

struct key_case {
  std::string text;
  std::string want;
};

TEST(month_key, table) {
  const key_case cases[] = {
      {"1/05/93", "1/93"},
      {" 1/ 5/93", " 1/93"},
      {"12/25/93", "12/93"},
      {"01/15/2003", "01/03"},
      {"1/15/2003", "1/03"},
      {"*****", "***"},
      {"", ""},
      {"1/5", "1/5"},
      {"12/31/1999 PAID", "12/99"},
      // Read by their separators: the month without padding, "/" and the
      // two-digit year.
      {"12/5/93", "12/93"},
      {"6/1/94", "6/94"},
      {"6/1'94", "6/94"},
      {"06/1/94", "6/94"},
      {"12/5/2003", "12/03"},
      {"2022-09-23", "9/22"},
      {"2022-12-01 paid", "12/22"},
      {"2/10/93 xyz", "2/93"},
      {" 1/ 5/   93", "1/93"},  // the year's blanks run on to its digits
      // Read by the fixed positions, as before.
      {"01/01/93 10:15", "01/93"},
      {"1/5/993", "1/93"},
      {"6_1_94", "6_1"},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(month_key(c.text).view(), c.want);
  }
}

struct change_case {
  std::string current;
  std::string previous;
  bool changed;
  std::string label;
};

// The month changes between two records when their packed keys differ;
// the subtotal line is labelled with the month key of the record before.
TEST(packed_month_key, month_changes) {
  const change_case cases[] = {
      {"2/01/93", "1/31/93", true, "1/93"},
      {" 1/31/93", " 1/ 5/93", false, " 1/93"},
      {" 1/01/94", "12/31/93", true, "12/93"},
      {"1/05/93", " 1/06/93", true, " 1/93"},  // the padding counts
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.current + " | " + c.previous);
    EXPECT_EQ(packed_month_key(c.current) != packed_month_key(c.previous), c.changed);
    EXPECT_EQ(month_key(c.previous).view(), c.label);
  }
}

}  // namespace
}  // namespace tolb

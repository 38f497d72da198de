// SPDX-License-Identifier: MIT
// The short cuts for common date texts against the general date routines,
// over the texts they take and the texts they must hand on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolb/dates.h"

namespace tolb {
namespace {

std::vector<std::string> date_texts() {
  std::vector<std::string> texts = {
      "",
      "*****",
      "1/5/93",
      " 1/ 5/93",
      "01/05/93",
      "1/05/93",
      "12/31/99",
      "12/31/49",
      " 1/ 1/50",
      " 0/ 0/00",
      "13/45/77",
      "-1/ 5/93",
      " 1/-5/93",
      "+1/+5/+3",
      "1/5/ 93",
      "\t1/ 5/93",
      " 1/\t5/93",
      "ab/cd/ef",
      "01/15/2003",
      "1/15/2003",
      "12/31/1999 PAID",
      " 1/15'2003",
      "1/ 5/9",
      " 1/ 5/9 ",
      "1/ 5/ 9",
      "10/10/10",
      " 9/ 9/ 9",
      "1 /5 /93",
      " 1/08/93",
      "1/08/93",
      "x1/08/93",
      "1/08/9x",
      "99/99/99",
      "12/5/93",
      "6/1/94",
      "6/1'94",
      "12/5/2003",
      "2022-09-23",
      "2022-9-3",
      "6-1-94",
      "6.1.94",
      " 6/ 1/ 94",
      "01/01/93 10:15",
      "1/05/93 x",
      " 1/ 5/93ab",
      "2/10/93 xyz",
      "12/31/93 5",
      "1/5/993",
      "06/1/94",
      "6/1/1994",
      "12/15/93 ",
      " 1/ 5/   93",
      " 1/ 5/  10:15",
      " 2022-09-23",
      " 5153-08-01:91",
  };
  char text[16];
  for (int month = 0; month <= 13; ++month) {
    for (int day = 0; day <= 32; day += 3) {
      for (int year = 0; year < 100; year += 7) {
        std::snprintf(text, sizeof text, "%2d/%2d/%02d", month, day, year);
        texts.emplace_back(text);
        std::snprintf(text, sizeof text, "%d/%02d/%02d", month, day, year);
        texts.emplace_back(text);
        std::snprintf(text, sizeof text, "%02d/%2d/%2d", month, day, year);
        texts.emplace_back(text);
      }
    }
  }
  return texts;
}

TEST(quick_dates, day_span_as_the_general_routine) {
  std::vector<std::string> texts = date_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i % 97; j < texts.size(); j += 97) {
      ASSERT_EQ(quick_day_span(texts[i], texts[j]), day_span(texts[i], texts[j]))
          << "'" << texts[i] << "' '" << texts[j] << "'";
    }
  }
}

TEST(quick_dates, month_key_as_the_general_routine) {
  for (const std::string& text : date_texts()) {
    char key[5];
    std::size_t size = quick_month_key(text, key);
    ASSERT_EQ(std::string(key, size), std::string(month_key(text).view())) << "'" << text << "'";
  }
}

TEST(quick_dates, iso_date_as_the_general_routine) {
  for (const std::string& text : date_texts()) {
    char quick[16];
    char general[16];
    std::string got(quick, static_cast<std::size_t>(quick_iso_date(quick, text) - quick));
    std::string want(general, static_cast<std::size_t>(put_iso_date(general, text) - general));
    ASSERT_EQ(got, want) << "'" << text << "'";
  }
}

// The CSV's dates through the same year rules as day_span.
TEST(dates, iso_date_table) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {" 1/15/93", "1993-01-15"},
      {"1/15/93", "1993-01-15"},
      {" 1/20'93", "1993-01-20"},
      {"12/31/49", "2049-12-31"},
      {" 1/ 1/50", "1950-01-01"},
      {"01/15/2003", "2003-01-15"},
      {"1/15/2003", "2003-01-15"},
      {"12/31/1999 PAID", "1999-12-31"},
      {" 1/15'2003", "2003-01-15"},
      {"*****", ""},
      {"", ""},
      {"13/01/93", ""},
      {" 1/ 0/93", ""},
      {"ab/cd/ef", ""},
      // No day of the calendar.
      {"2/30/93", ""},
      {"6/31/93", ""},
      {" 2/29/93", ""},
      {" 2/29/96", "1996-02-29"},
      {"2/29/1900", ""},
      {"2/29/2000", "2000-02-29"},
      // Dates without padding, and ISO.
      {"12/5/93", "1993-12-05"},
      {"6/1/94", "1994-06-01"},
      {"6/1'94", "1994-06-01"},
      {"12/5/2003", "2003-12-05"},
      {"2022-09-23", "2022-09-23"},
      {"01/01/93 10:15", "1993-01-01"},
  };
  for (const auto& c : cases) {
    char text[16];
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(put_iso_date(text, c.text) - text)),
              c.want)
        << "'" << c.text << "'";
  }
}

// Texts made of the bytes that decide how a date reads, in every length
// the short cuts take or hand on: the short cuts give what the general
// routines give.
TEST(quick_dates, random_texts_as_the_general_routines) {
  constexpr std::string_view k_bytes = "0123456789 /'-.x\t";
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    std::size_t size = 6 + next() % 6;
    for (std::size_t j = 0; j < size; ++j) {
      // Mostly digits, so that many texts are dates of some form.
      text += next() % 3 != 0 ? k_bytes[next() % 10] : k_bytes[next() % k_bytes.size()];
    }
    char key[5];
    std::size_t key_size = quick_month_key(text, key);
    ASSERT_EQ(std::string(key, key_size), std::string(month_key(text).view()))
        << "'" << text << "'";
    ASSERT_EQ(quick_day_span(text, " 1/ 5/93"), day_span(text, " 1/ 5/93")) << "'" << text << "'";
    char quick[16];
    char general[16];
    ASSERT_EQ(std::string(quick, static_cast<std::size_t>(quick_iso_date(quick, text) - quick)),
              std::string(general, static_cast<std::size_t>(put_iso_date(general, text) - general)))
        << "'" << text << "'";
  }
}

TEST(quick_dates, packed_month_keys_equal_when_the_keys_are) {
  std::vector<std::string> texts = date_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i % 53; j < texts.size(); j += 53) {
      bool same_key = month_key(texts[i]).view() == month_key(texts[j]).view();
      ASSERT_EQ(packed_month_key(texts[i]) == packed_month_key(texts[j]), same_key)
          << "'" << texts[i] << "' '" << texts[j] << "'";
    }
  }
}

}  // namespace
}  // namespace tolb

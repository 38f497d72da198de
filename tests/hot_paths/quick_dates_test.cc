// SPDX-License-Identifier: MIT
// The short cuts for common date texts against the general date routines,
// over the texts they take and the texts they must hand on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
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
    // Text i meets the texts whose index leaves the same remainder by 97, itself included, so
    // about one pair in 97 is tried, and in both orders.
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

// Random texts of 6 to 16 characters, of two kinds in turn: bytes that
// decide how a date reads, in any order; and a date of the 7- or
// 8-character form (fields of digits or blank-padded, now and then a stray
// byte, any separator, a two- or four-digit year) or of the ISO form after
// a blank, with what an exporter
// may write after it: a time, a word, another separator, more digits. The
// second kind is where the short cuts read the first eight characters of
// a longer text, and where a ninth character decides whether they may.
class random_date_texts {
 public:
  explicit random_date_texts(std::uint32_t seed) : m_seed(seed) {}

  std::string next() {
    m_loose = !m_loose;
    std::string text = m_loose ? loose_bytes() : date_and_tail();
    return text.substr(0, 16);
  }

 private:
  static constexpr std::string_view k_bytes = "0123456789 /'-.x\t:aZ+";

  std::uint32_t draw() {
    m_seed = m_seed * 1664525 + 1013904223;
    return m_seed >> 8;
  }
  char digit() { return static_cast<char>('0' + draw() % 10); }
  char any_byte() { return k_bytes[draw() % k_bytes.size()]; }

  std::string loose_bytes() {
    std::string text;
    std::size_t size = 6 + draw() % 11;
    for (std::size_t j = 0; j < size; ++j) {
      // Mostly digits, so that many texts are dates of some form.
      text += draw() % 3 != 0 ? digit() : any_byte();
    }
    return text;
  }

  // Mostly two digits or a blank and a digit; now and then two blanks, a
  // digit and a blank, or bytes that no plain field holds.
  std::string field() {
    std::uint32_t kind = draw() % 16;
    if (kind < 9) {
      return {digit(), digit()};
    }
    if (kind < 13) {
      return {' ', digit()};
    }
    if (kind == 13) {
      return "  ";
    }
    if (kind == 14) {
      return {digit(), ' '};
    }
    return {any_byte(), any_byte()};
  }

  char separator() {
    constexpr std::string_view k_separators = "////'-. x";
    return k_separators[draw() % k_separators.size()];
  }

  std::string date_and_tail() {
    std::string text = field();
    std::uint32_t form = draw() % 8;
    if (form < 2) {
      text.erase(0, 1);  // the 7-character form
    } else if (form == 2) {
      // An ISO year after a blank, its first digits where a month would be.
      text = std::string{' ', digit(), digit(), digit(), digit()};
    }
    text += separator();
    text += field();
    text += separator();
    text += draw() % 8 == 0 ? std::string{digit(), digit(), digit(), digit()} : field();
    static constexpr std::string_view k_tails[] = {
        "",   " 10:15", " 9:05", "10:15", "/",   "'", " ",   "   ",      "5",   "12",
        "7 ", " PAID",  "x",     "ab",    ":30", "-", "\t1", " 1/ 5/93", "/93", "'2003",
    };
    text += k_tails[draw() % std::size(k_tails)];
    while (draw() % 4 == 0) {
      text += any_byte();
    }
    return text;
  }

  std::uint32_t m_seed;
  bool m_loose = false;
};

// The month key that packed_month_key stands for: a character a byte, the
// length in the top byte.
std::string unpacked_month_key(std::uint64_t packed) {
  std::string key;
  std::size_t size = static_cast<std::size_t>(packed >> 56);
  for (std::size_t i = 0; i < size; ++i) {
    key += static_cast<char>((packed >> (8 * i)) & 0xFF);
  }
  return key;
}

// Every short cut on `text` against its general routine; `other` is the
// date it is set against in a span, on either side.
testing::AssertionResult quick_as_general(const std::string& text, const std::string& other) {
  char key[5];
  std::string quick_key(key, quick_month_key(text, key));
  std::string general_key(month_key(text).view());
  if (quick_key != general_key) {
    return testing::AssertionFailure() << "quick_month_key '" << text << "': '" << quick_key
                                       << "', not '" << general_key << "'";
  }
  std::string packed_key = unpacked_month_key(packed_month_key(text));
  if (packed_key != general_key) {
    return testing::AssertionFailure() << "packed_month_key '" << text << "': '" << packed_key
                                       << "', not '" << general_key << "'";
  }
  if (quick_day_span(text, other) != day_span(text, other) ||
      quick_day_span(other, text) != day_span(other, text)) {
    return testing::AssertionFailure() << "quick_day_span '" << text << "' '" << other << "'";
  }
  char quick[16];
  char general[16];
  std::string quick_iso(quick, static_cast<std::size_t>(quick_iso_date(quick, text) - quick));
  std::string general_iso(general, static_cast<std::size_t>(put_iso_date(general, text) - general));
  if (quick_iso != general_iso) {
    return testing::AssertionFailure()
           << "quick_iso_date '" << text << "': '" << quick_iso << "', not '" << general_iso << "'";
  }
  return testing::AssertionSuccess();
}

// Each text against a fixed date and against the text before it.
TEST(quick_dates, random_texts_as_the_general_routines) {
  random_date_texts texts(7);
  std::string before = " 1/ 5/93";
  for (int i = 0; i < 400000; ++i) {
    std::string text = texts.next();
    ASSERT_TRUE(quick_as_general(text, " 1/ 5/93"));
    ASSERT_TRUE(quick_as_general(text, before));
    before = text;
  }
}

// The same over far more texts, counting those that differ; too slow for
// every run (--gtest_also_run_disabled_tests runs it).
TEST(quick_dates, DISABLED_many_random_texts_as_the_general_routines) {
  random_date_texts texts(20270104);
  std::string before = " 1/ 5/93";
  long differ = 0;
  constexpr long k_texts = 20000000;
  for (long i = 0; i < k_texts; ++i) {
    std::string text = texts.next();
    testing::AssertionResult same = quick_as_general(text, before);
    if (!same) {
      if (differ < 10) {
        ADD_FAILURE() << same.message();
      }
      ++differ;
    }
    before = text;
  }
  std::printf("%ld random texts, %ld differ\n", k_texts, differ);
  EXPECT_EQ(differ, 0);
}

TEST(quick_dates, packed_month_keys_equal_when_the_keys_are) {
  std::vector<std::string> texts = date_texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i % 53; j < texts.size(); j += 53) {
      // This must hold both ways: equal keys pack alike, and two different keys may not share a
      // packed value.
      bool same_key = month_key(texts[i]).view() == month_key(texts[j]).view();
      ASSERT_EQ(packed_month_key(texts[i]) == packed_month_key(texts[j]), same_key)
          << "'" << texts[i] << "' '" << texts[j] << "'";
    }
  }
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/report_run.h"
#include "tolb/analysis.h"
#include "tolb/record_book.h"

namespace tolb {
namespace {

TEST(looks_like_xmit_data, table) {
  struct xmit_case {
    std::string text;
    bool want;
  };
  const xmit_case cases[] = {
      {"4417-093-1   1/08/93", true},
      {"4417-093-1  1/08/93", false},  // 19 characters
      {"4417-0931    1/08/93", false},
      {"4417-093-1   1/0893 ", false},
      {"--//                ", true},
      {"*****", false},
      {"", false},
  };
  for (const xmit_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(looks_like_xmit_data(c.text), c.want);
  }
}

TEST(rest_after_first_word, table) {
  struct rest_case {
    std::string text;
    std::string want;
  };
  const rest_case cases[] = {
      {"4417-093-1   1/08/93", "1/08/93"},
      {"word", ""},
      {"  1/08/93", "1/08/93"},
      {"a\tb", "b"},
      {"x 1234567890123456789", "1234567890123456789"},
      {"", ""},
  };
  for (const rest_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rest_after_first_word(c.text), c.want);
  }
}

// The rules written out byte by byte, against the routines that read eight
// bytes at a time, over texts of every length up to past a word of counts
// and with white space and other control bytes at every place.
bool xmit_by_rule(std::string_view text) {
  auto count = [text](char c) { return std::count(text.begin(), text.end(), c); };
  return text.size() >= 20 && count('/') >= 2 && count('-') >= 2;
}
std::string_view rest_by_rule(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t i = 0;
  while (i < text.size() && !space(text[i])) {
    ++i;
  }
  while (i < text.size() && space(text[i])) {
    ++i;
  }
  return text.substr(i);
}

TEST(looks_like_xmit_data, reads_words_as_the_rule_reads_bytes) {
  const char alphabet[] = {'/',    '-', ' ', '\t', '\v',   '\r',  '\x01',
                           '\x1f', '0', '7', 'A',  '\x80', '\xff'};
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    std::size_t size = random() % 300;
    if (round % 4 != 0) {
      size = 8 + random() % 40;
    }
    std::string text(size, 'x');
    for (char& c : text) {
      if (random() % 3 == 0) {
        c = alphabet[random() % sizeof alphabet];
      }
    }
    // Blank runs of every length after the first word.
    if (round % 2 == 0 && size > 2) {
      std::size_t from = random() % size;
      std::size_t length = std::min<std::size_t>(random() % 12, size - from);
      text.replace(from, length, length, ' ');
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(looks_like_xmit_data(text), xmit_by_rule(text));
    ASSERT_EQ(rest_after_first_word(text), rest_by_rule(text));
  }
}

const std::string k_no_xmit = "<Not Found In Export File> ";

TEST(end_of_record, detail_lines_by_class) {
  testing::report_run run(
      "!Type:Bank\n"
      // transmitted, with transmission data: lead time 3
      "D 1/ 5/93\nT-1,234.56\nCX\nNE-PMT\nPPOWER CO\nA4417-093-1   1/02/93\n^\n"
      // transmitted without transmission data
      "D 1/ 6/93\nT-20.00\nNFIXED\nPGAS CO\nA12 MAIN ST\n^\n"
      // not transmitted
      "D 1/ 7/93\nT-45.00\nN>>>>>\nPPHONE CO\n^\n"
      // stopped, with an address that is not transmission data
      "D 1/ 8/93\nT-9.00\nPWATER\nMSTOP PAYMENT (Confirm: 12345) WRONG\nA99 ELM ST\n^\n"
      // stopped without address
      "D 1/ 9/93\nPCABLE\nM(Confirm:123456789\n^\n"
      // deposit with a marker: an electronic payment of 0
      "D 1/10/93\nT15.00\nNE-PMT\nPREFUND\n^\n");
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(
      run.report_holds("\n 1/ 5/93   1234.56 X  POWER CO                     "
                       "4417-093-1   1/02/93    3"));
  EXPECT_TRUE(
      run.report_holds("\n 1/ 6/93     20.00    GAS CO                       " + k_no_xmit + "\n"));
  EXPECT_TRUE(
      run.report_holds("\n 1/ 7/93     45.00    PHONE CO                     "
                       "<Not Transmitted>\n"));
  EXPECT_TRUE(
      run.report_holds("\n 1/ 8/93      0.00    WATER                        "
                       "nfirm: 12345) WRONG <No Date>\n" +
                       std::string(22, ' ') + "Data Prior To Stop Pymt  ==> 99 ELM ST\n"));
  EXPECT_TRUE(run.report_holds(
      "\n 1/ 9/93      0.00    CABLE                        89 <No Date>\n" + std::string(22, ' ') +
      "Data Prior To Stop Pymt  ==> <Not Found In Export File>\n"));
  EXPECT_TRUE(
      run.report_holds("\n 1/10/93     *****    REFUND                       " + k_no_xmit));
  // The refund makes the smallest payment 0.
  EXPECT_TRUE(run.report_holds("Smallest E-PMT  : $    0.00\t\tLargest E-PMT : $ 1234.56"));
}

TEST(record_classes, words_of_the_run_count_as_e_pmt_in_the_check_number) {
  payment_marks marks;
  marks.add("EFT");
  marks.add("BILLPAY");
  struct case_ {
    const char* name;
    const char* check_number;
    const char* payee;
    const char* memo;
    std::uint8_t classes;  // with the words
    std::uint8_t without_words;
  };
  const case_ cases[] = {
      {"the first word", "EFT", "POWER CO", "*****", k_sent, 0},
      {"the second word inside other text", "#BILLPAY-22", "POWER CO", "*****", k_sent, 0},
      {"a word and E-PMT", "EFT E-PMT", "POWER CO", "*****", k_sent, k_sent},
      {"a word beside the pending mark", "EFT>>>>>", "POWER CO", "*****", k_sent | k_pending,
       k_pending},
      {"a word and a stop", "EFT", "POWER CO", "(Confirm: 1)", k_sent | k_stopped, k_stopped},
      {"a word in other letter case", "Eft", "POWER CO", "*****", 0, 0},
      {"a word in the payee", "1042", "EFT SERVICES", "*****", 0, 0},
      {"a word in the memo", "1042", "POWER CO", "paid by EFT", 0, 0},
      {"a word cut short", "BILLPA", "POWER CO", "*****", 0, 0},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    record_fields record;
    record.check_number = c.check_number;
    record.payee = c.payee;
    record.memo = c.memo;
    EXPECT_EQ(record_classes(record, &marks), c.classes);
    EXPECT_EQ(record_classes(record, nullptr), c.without_words);
  }
}

TEST(end_of_record, record_in_two_classes_gets_three_lines) {
  testing::report_run run(
      "!Type:Bank\nD 2/ 3/93\nT-20.00\nNE-PMT\nPPHONE CO\n"
      "MSTOP PAYMENT (Confirm: 12345) WRONG\nA99 ELM ST\n^\n");
  EXPECT_TRUE(run.report_holds(
      "\n 2/ 3/93     20.00    PHONE CO                     " + k_no_xmit +
      "\n 2/ 3/93      0.00    PHONE CO                     nfirm: 12345) WRONG <No Date>\n" +
      std::string(22, ' ') + "Data Prior To Stop Pymt  ==> 99 ELM ST\n"));
  EXPECT_TRUE(
      run.report_holds("Number  Of E-PMTs Stopped :   1\nPercent Of E-PMTs Stopped : 50.0%"));
}

TEST(end_of_record, record_without_amount_counts_zero) {
  // The second payment has no amount line: it counts 0, not 50.00.
  testing::report_run run(
      "!Type:Bank\nD 1/ 5/93\nT-50.00\nNE-PMT\nPA\n^\nD 1/ 6/93\nNE-PMT\nPB\n^\n");
  EXPECT_TRUE(
      run.report_holds("\n 1/ 6/93     *****    B                            " + k_no_xmit));
  EXPECT_TRUE(run.report_holds(
      "\n 1/93   $    50.00    Pymts:   2      Fee: $  9.95      Per Pymt Cost: $4.97"));
  EXPECT_TRUE(run.report_holds("Smallest E-PMT  : $    0.00\t\tLargest E-PMT : $   50.00"));
}

TEST(end_of_record, month_change_at_the_first_record_of_a_month) {
  testing::report_run run(
      "!Type:Bank\nD 1/30/93\nT-10.00\nNE-PMT\nPA\n^\nD 1/31/93\nT100\n^\n"
      "D 2/ 1/93\nT-20.00\nNE-PMT\nPB\n^\n");
  const std::string rule(79, '-');
  // The deposit of 1/31 writes nothing; the 2/1 payment closes January first.
  EXPECT_TRUE(run.report_holds(
      k_no_xmit + "\n" + rule +
      "\n 1/93   $    10.00    Pymts:   1      Fee: $  9.95      Per Pymt Cost: $9.95\n" + rule +
      "\n\n 2/ 1/93     20.00    B"));
  EXPECT_TRUE(run.report_holds(
      "\n" + rule +
      "\n 2/93   $    20.00    Pymts:   1      Fee: $  9.95      Per Pymt Cost: $9.95\n" + rule +
      "\n\n\f"));
}

TEST(end_of_record, lead_times_feed_the_usage_notes) {
  testing::report_run run(
      "!Type:Bank\n"
      "D 1/ 5/93\nT-1.00\nNE-PMT\nPA\nA4417-093-1   1/02/93\n^\n"
      "D 1/ 9/93\nT-1.00\nNE-PMT\nPA\nA4417-093-2   1/05/93\n^\n");
  EXPECT_TRUE(
      run.report_holds("\n\nAverage Xmit-To-Payment Lead-Time :   3 days\n"
                       "Minimum Lead-Time :   3 days\t\tMaximum Lead-Time :   4 days"));
}

}  // namespace
}  // namespace tolb

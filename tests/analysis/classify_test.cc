// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "support/report_run.h"
#include "tolb/analysis.h"
#include "tolb/record_book.h"
#include "tolb/text_search.h"

namespace tolb {
namespace {

// Checks how an export record is sorted into classes and what the report then prints for it. Small
// tables pin the text routines one input at a time, and seeded random texts compare the faster
// routines with a plain reference: a rule written out byte by byte, or the library's own search.
// The remaining tests hand a whole export to a report run and look for exact fragments of the
// finished report, so they also cover the path from lines through records to printed figures. Each
// test builds its own input, and only the text for absent transmission data is shared.
TEST(looks_like_xmit_data, table) {
  struct xmit_case {
    std::string text;
    bool want;
  };
  // The first text is exactly 20 characters with two hyphens and two slashes, the least that
  // passes. The rows after it each take away one condition: a character, a hyphen, then a slash.
  // The row of bare punctuation shows that digits and layout play no part.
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
  // White space at the start counts as an empty first word, so "  1/08/93" yields the date itself.
  // A text without white space has nothing behind its word and yields an empty rest.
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
  // The range from tab to carriage return takes in line feed, vertical tab and form feed. Bytes
  // such as 0x1f and 0x80 fall outside it, whether char is signed or not.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t i = 0;
  while (i < text.size() && !space(text[i])) {
    ++i;
  }
  while (i < text.size() && space(text[i])) {
    ++i;
  }
  // The index never passes the size, so substr cannot throw; a text of one word, or of white space
  // alone, gives an empty view.
  return text.substr(i);
}

TEST(looks_like_xmit_data, reads_words_as_the_rule_reads_bytes) {
  // Besides the counted marks and real white space, the set has control bytes that are not white
  // space and bytes with the high bit set, which arithmetic on whole words could mistake for a
  // match.
  const char alphabet[] = {'/',    '-', ' ', '\t', '\v',   '\r',  '\x01',
                           '\x1f', '0', '7', 'A',  '\x80', '\xff'};
  // The fixed seed makes each run draw the same texts, so a failure can be repeated.
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    // Every fourth round keeps a length from 0 to 299; the others are redrawn as 8 to 47, which
    // puts many texts close to the limit of 20 characters.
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
      // The size test above keeps this remainder from dividing by zero. The run of blanks is cut
      // at the end of the text and replaces as many bytes as it inserts, so the length stays as
      // drawn.
      std::size_t from = random() % size;
      std::size_t length = std::min<std::size_t>(random() % 12, size - from);
      text.replace(from, length, length, ' ');
    }
    // PrintToString escapes the control bytes, which would otherwise garble the trace of a
    // failure.
    SCOPED_TRACE(::testing::PrintToString(text));
    // An assertion that ends the test is used here, since one fault could otherwise be reported
    // thousands of times.
    ASSERT_EQ(looks_like_xmit_data(text), xmit_by_rule(text));
    ASSERT_EQ(rest_after_first_word(text), rest_by_rule(text));
  }
}

// The blank at the end belongs to the printed text: where a line ends here, the newline follows
// that blank.
const std::string k_no_xmit = "<Not Found In Export File> ";

TEST(end_of_record, detail_lines_by_class) {
  // The records differ in marker, memo and address, so that each takes another way through the
  // classes. A fragment that starts with a newline also proves that its line begins there.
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
  // The comma of 1,234.56 is gone in print, the X comes from the record's C line, and the last
  // column is the lead time: 1/05 less 1/02 gives 3.
  EXPECT_TRUE(
      run.report_holds("\n 1/ 5/93   1234.56 X  POWER CO                     "
                       "4417-093-1   1/02/93    3"));
  EXPECT_TRUE(
      run.report_holds("\n 1/ 6/93     20.00    GAS CO                       " + k_no_xmit + "\n"));
  EXPECT_TRUE(
      run.report_holds("\n 1/ 7/93     45.00    PHONE CO                     "
                       "<Not Transmitted>\n"));
  // A stopped payment prints 0.00 although its T line says 9.00. The memo shows from its 17th
  // character on: of 35 characters the first 16, "STOP PAYMENT (Co", are dropped and 19 remain.
  EXPECT_TRUE(
      run.report_holds("\n 1/ 8/93      0.00    WATER                        "
                       "nfirm: 12345) WRONG <No Date>\n" +
                       std::string(22, ' ') + "Data Prior To Stop Pymt  ==> 99 ELM ST\n"));
  // The same cut leaves "89" of an 18-character memo. The record has no address, and the one of
  // the WATER record before it must not show up here.
  EXPECT_TRUE(run.report_holds(
      "\n 1/ 9/93      0.00    CABLE                        89 <No Date>\n" + std::string(22, ' ') +
      "Data Prior To Stop Pymt  ==> <Not Found In Export File>\n"));
  EXPECT_TRUE(
      run.report_holds("\n 1/10/93     *****    REFUND                       " + k_no_xmit));
  // The refund makes the smallest payment 0.
  EXPECT_TRUE(run.report_holds("Smallest E-PMT  : $    0.00\t\tLargest E-PMT : $ 1234.56"));
}

TEST(record_classes, words_of_the_run_count_as_e_pmt_in_the_check_number) {
  // The words add to the built-in marks and do not replace them, which is why every case below is
  // classified both with and without them.
  payment_marks marks;
  marks.add("EFT");
  marks.add("BILLPAY");
  struct case_ {
    const char* name;
    const char* check_number;
    const char* payee;
    const char* memo;
    // Classes are bits that can be joined: "EFT>>>>>" is sent and pending with the words, but only
    // pending without them.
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
    // A null pointer stands for a run without extra words, where only the built-in marks count.
    EXPECT_EQ(record_classes(record, nullptr), c.without_words);
  }
}

TEST(record_classes, marks_anywhere_in_the_check_number_and_the_stop_in_the_memo) {
  struct case_ {
    const char* name;
    std::string check_number;
    std::string memo;
    std::uint8_t classes;
  };
  // Near misses differ from a mark in one byte or lack its last one, so a comparison that skips a
  // byte shows up. The zero byte needs the explicit length of 5, as the bare literal would end
  // before it. The stop mark at the eighth and ninth places starts on either side of an eight-byte
  // boundary.
  const case_ cases[] = {
      {"E-PMT alone", "E-PMT", "*****", k_sent},
      {"FIXED alone", "FIXED", "*****", k_sent},
      {"the pending mark alone", ">>>>>", "*****", k_pending},
      {"five bytes but one like E-PMT", "E-PMU", "*****", 0},
      {"five bytes, the first unlike E-PMT", "F-PMT", "*****", 0},
      {"five bytes, the last unlike FIXED", "FIXEE", "*****", 0},
      {"four of the pending mark", ">>>>", "*****", 0},
      {"E-PMT cut short", "E-PM", "*****", 0},
      {"five bytes of a check", "10042", "*****", 0},
      {"E-PMT behind other text", "#E-PMT", "*****", k_sent},
      {"E-PMT before other text", "E-PMT2", "*****", k_sent},
      {"both marks", "E-PMT>>>>>", "*****", k_sent | k_pending},
      {"the pending mark in a longer number", "X>>>>>X", "*****", k_pending},
      {"a byte of zero in five", std::string("E-PM\0", 5), "*****", 0},
      {"the stop alone", "1042", "(Confirm:", k_stopped},
      {"the stop in a long memo", "E-PMT", "STOP PAYMENT (Confirm: 12345) WRONG",
       k_sent | k_stopped},
      {"the stop cut short", "1042", "(Confirm", 0},
      {"the stop without its colon", "1042", "STOP (Confirm 12345)", 0},
      {"the stop at the eighth place", "1042", "1234567(Confirm:", k_stopped},
      {"the stop at the ninth place", "1042", "12345678(Confirm:", k_stopped},
      {"the stop behind a false start", "1042", "((Confirm (Confirm:", k_stopped},
      {"the stop in other letter case", "1042", "(confirm:", 0},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    record_fields record;
    record.check_number = c.check_number;
    record.memo = c.memo;
    EXPECT_EQ(record_classes(record), c.classes);
  }
}

// The search of a word written in the program, whatever its length, finds
// what a search of the library finds: at every place of texts of every
// length up to a few words, among bytes like the word's own.
TEST(holds_text, finds_what_the_library_finds) {
  std::mt19937 random(11);
  // Drawing only from the mark's own characters, with C in twice, makes partial matches and false
  // starts frequent.
  const std::string letters = "(Confirm:C-";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      c = letters[random() % letters.size()];
    }
    // Chance alone would hardly ever spell the nine characters, so about a quarter of the rounds
    // plant them. Near the end the text grows to hold the whole mark: at the last of 39 places it
    // becomes 47 long.
    if (random() % 4 == 0 && !text.empty()) {
      std::size_t at = random() % text.size();
      text.replace(at, std::min<std::size_t>(9, text.size() - at), "(Confirm:");
      text.resize(std::min<std::size_t>(text.size(), 48));
    }
    SCOPED_TRACE(text);
    // In a room of its own length, so that a read past its end is one past
    // the room (which the sanitizers' build reports).
    std::unique_ptr<char[]> room(new char[text.size()]);
    std::memcpy(room.get(), text.data(), text.size());
    std::string_view field(room.get(), text.size());
    ASSERT_EQ(holds_text(field, "(Confirm:"), text.find("(Confirm:") != std::string::npos);
    // The second word has two bytes against nine, so a word shorter than eight bytes and one
    // longer are both searched for.
    ASSERT_EQ(holds_text(field, "(C"), text.find("(C") != std::string::npos);
  }
}

TEST(end_of_record, record_in_two_classes_gets_three_lines) {
  testing::report_run run(
      "!Type:Bank\nD 2/ 3/93\nT-20.00\nNE-PMT\nPPHONE CO\n"
      "MSTOP PAYMENT (Confirm: 12345) WRONG\nA99 ELM ST\n^\n");
  // One record is both sent and stopped: the first line shows its 20.00 as sent, the second 0.00
  // as stopped, and the third its address.
  EXPECT_TRUE(run.report_holds(
      "\n 2/ 3/93     20.00    PHONE CO                     " + k_no_xmit +
      "\n 2/ 3/93      0.00    PHONE CO                     nfirm: 12345) WRONG <No Date>\n" +
      std::string(22, ' ') + "Data Prior To Stop Pymt  ==> 99 ELM ST\n"));
  // A single record gives 50.0% and not 100%, which fits its being counted twice, once as sent and
  // once as stopped: 1 of 2.
  EXPECT_TRUE(
      run.report_holds("Number  Of E-PMTs Stopped :   1\nPercent Of E-PMTs Stopped : 50.0%"));
}

TEST(end_of_record, record_without_amount_counts_zero) {
  // The second payment has no amount line: it counts 0, not 50.00.
  testing::report_run run(
      "!Type:Bank\nD 1/ 5/93\nT-50.00\nNE-PMT\nPA\n^\nD 1/ 6/93\nNE-PMT\nPB\n^\n");
  EXPECT_TRUE(
      run.report_holds("\n 1/ 6/93     *****    B                            " + k_no_xmit));
  // The payment without an amount still counts in the month: the fee of 9.95 is shared by two, and
  // 4.975 is expected as 4.97.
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
  // No later record closes February, so its block has to come from the end of the data, and the
  // form feed then ends the page.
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
  // The lead times are 5 - 2 = 3 and 9 - 5 = 4 days; their mean of 3.5 is expected as 3, without
  // rounding up.
  EXPECT_TRUE(
      run.report_holds("\n\nAverage Xmit-To-Payment Lead-Time :   3 days\n"
                       "Minimum Lead-Time :   3 days\t\tMaximum Lead-Time :   4 days"));
}

}  // namespace
}  // namespace tolb

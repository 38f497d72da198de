// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "run/messages.h"
#include "support/report_run.h"

namespace tolb {
namespace {

// Builds exports from short lists of payments, runs the program over them and looks for the payee
// listing in the report. export_of makes the input, while k_heading and listing_line make the
// wanted text, so a change to the listing's layout has to be made in those two. The tests cover
// which names count as one payee, the order of the lines, the totals and the page break. The last
// two have the fake platform refuse memory and check where the output stops.
struct payment {
  std::string payee;  // without its "P"; "-" for a record without a P line
  std::string amount;
};

// All records share one date and differ only in payee and amount. A payee "-" leaves the P line
// out, while an empty payee still writes a bare "P"; the program keeps these two apart.
std::string export_of(const std::vector<payment>& payments) {
  std::string text = "!Type:Bank\n";
  for (const payment& p : payments) {
    text += "D 1/ 5/93\nT-" + p.amount + "\nNE-PMT\n";
    if (p.payee != "-") {
      text += "P" + p.payee + "\n";
    }
    text += "^\n";
  }
  return text;
}

// The line end comes first, so a match also proves that the name starts its line. Names are padded
// to 27 places but not cut, and longer ones would push the figures to the right.
std::string listing_line(const std::string& name, int pymts, const char* amount) {
  char line[128];
  std::snprintf(line, sizeof line, "\n%-27s     %5d        %9s", name.c_str(), pymts, amount);
  return line;
}

// Put in front of the wanted lines, it ties the first of them to the top of the listing, so that
// an unexpected line before it makes the search fail.
const std::string k_heading =
    "\n\n   Electronic Payee              Pymts         Amount"
    "\n--------------------------       -----       ---------";

TEST(print_payee_list, letter_case_makes_two_payees) {
  testing::report_run run(export_of(
      {{"ACME POWER CO", "42.25"}, {"Acme Power Co", "12.50"}, {"ACME POWER CO", "42.25"}}));
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.report_holds(k_heading + listing_line("ACME POWER CO", 2, "84.50") +
                               listing_line("Acme Power Co", 1, "12.50")));
}

TEST(print_payee_list, lines_sort_by_padded_name_in_byte_order) {
  // Padded with blanks, "AB" and "AB " are the same text, yet they are two payees. The figures
  // behind the name then decide: "AB " is paid twice, and its count of 2 sorts after the 1 of
  // "AB". The empty name comes first because a blank sorts before "*", and the byte 0xE9 comes
  // last because bytes compare as unsigned.
  std::vector<payment> payments;
  for (const char* name : {"abc co", "ZETA CO", "AB CO", "AB", "AB-X", "9 LIVES", "\xe9t\xe9 CO"}) {
    payments.push_back({name, "1.00"});
  }
  payments.push_back({"-", "2.00"});  // gathered under "*****", the payee not given
  payments.push_back({"", "3.00"});   // the empty name, a payee of its own
  payments.push_back({"AB ", "5.00"});
  payments.push_back({"AB ", "5.00"});
  testing::report_run run(export_of(payments));
  ASSERT_EQ(run.status, 0);
  std::string want = k_heading + listing_line("", 1, "3.00") + listing_line("*****", 1, "2.00") +
                     listing_line("9 LIVES", 1, "1.00") + listing_line("AB", 1, "1.00") +
                     listing_line("AB ", 2, "10.00") + listing_line("AB CO", 1, "1.00") +
                     listing_line("AB-X", 1, "1.00") + listing_line("ZETA CO", 1, "1.00") +
                     listing_line("abc co", 1, "1.00") + listing_line("\xe9t\xe9 CO", 1, "1.00");
  EXPECT_TRUE(run.report_holds(want)) << run.report();
}

TEST(print_payee_list, names_alike_in_their_first_sixteen_bytes_sort_by_the_whole_line) {
  struct listed {
    const char* name;
    int pymts;
    const char* amount;
  };
  // Given in an order that no listing keeps; each case is a name, its
  // payments and the listing line's figures.
  const std::vector<listed> want = {
      {"PAYEE 000001 CO", 1, "4.00"},     {"PAYEE 000001 COR", 1, "3.00"},
      {"PAYEE 000001 CORP ", 1, "1.00"},  {"PAYEE 000001 CORP", 1, "2.00"},
      {"PAYEE 000001 CORP", 2, "0.50"},   {"PAYEE 000001 CORPX", 1, "5.00"},
      {"PAYEE 000001 CORPY", 1, "10.00"}, {"PAYEE 000001 CORP\xe9", 1, "6.00"},
  };
  // "CORP", "CORP " and "CORP  " look the same once padded, so count and then amount set their
  // order: 1 for 1.00, 1 for 2.00, 2 for 0.50. The last of them is two payments of 0.25, and the
  // wanted list can write its name without the blanks.
  std::vector<payment> payments = {
      {"PAYEE 000001 CORPY", "10.00"}, {"PAYEE 000001 CORP\xe9", "6.00"},
      {"PAYEE 000001 CORPX", "5.00"},  {"PAYEE 000001 CORP", "2.00"},
      {"PAYEE 000001 CO", "4.00"},     {"PAYEE 000001 CORP ", "1.00"},
      {"PAYEE 000001 COR", "3.00"},    {"PAYEE 000001 CORP  ", "0.25"},
      {"PAYEE 000001 CORP  ", "0.25"},
  };
  testing::report_run run(export_of(payments));
  ASSERT_EQ(run.status, 0);
  std::string lines = k_heading;
  for (const listed& line : want) {
    lines += listing_line(line.name, line.pymts, line.amount);
  }
  EXPECT_TRUE(run.report_holds(lines)) << run.report();
}

TEST(try_add_payee, payees_are_found_again_among_many) {
  // Enough payees that the ledger's index outgrows the cache, so that payee
  // lines are hashed as they are read.
  constexpr int k_payees = 20000;
  std::vector<payment> payments;
  for (int i = 0; i < k_payees; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PAYEE %05d", i);
    payments.push_back({name, "1.00"});
  }
  // These come after all the others, so their payees must be found in the full index and not added
  // again: PAYEE 00007 ends with 1.00 + 2.00 = 3.00.
  payments.push_back({"PAYEE 00007", "2.00"});
  payments.push_back({"-", "3.00"});
  payments.push_back({"PAYEE 19999", "4.00"});
  std::string text = export_of(payments);
  // A second payee line replaces the first, hash and all.
  text += "D 1/ 5/93\nT-5.00\nNE-PMT\nPFIRST NAME\nPPAYEE 00042\n^\n";
  // A record without a payee line after one with it counts under "*****".
  text += "D 1/ 5/93\nT-6.00\nNE-PMT\n^\n";
  testing::report_run run(text);
  ASSERT_EQ(run.status, 0);
  std::string report = run.report();
  // The replaced name may not appear anywhere, neither in the listing nor in a detail line.
  EXPECT_EQ(report.find("FIRST NAME"), std::string::npos);
  for (const std::string& line :
       {listing_line("PAYEE 00007", 2, "3.00"), listing_line("PAYEE 19999", 2, "5.00"),
        listing_line("PAYEE 00042", 2, "6.00"), listing_line("*****", 2, "9.00"),
        listing_line("PAYEE 00008", 1, "1.00")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  // The 20,000 names and "*****" make 20,001 payees; the 20,000 first payments, three more and the
  // two records added as text make 20,005.
  EXPECT_TRUE(run.report_holds("Payees:20001      Electronic Pymts:20005"));
}

TEST(print_payee_list, lists_alike_with_and_without_workers_whatever_order_the_names_came_in) {
  // Many payees in several batches of lines; names alike in far more than
  // their first sixteen bytes, which the sort looks at first.
  constexpr int k_payees = 70000;
  // The words in front fill exactly sixteen bytes, so only the digits tell the names apart. Five
  // digits with leading zeros make byte order the same as number order.
  auto name_of = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "SAME LONG PREFIX %05d", i);
    return std::string(name);
  };
  // Each order must give every payee once. The scattered one does because 7919 and 70000 have no
  // common factor: 1 goes to 7919, and 9 goes to 71271 - 70000 = 1271.
  const std::vector<std::function<int(int)>> orders = {
      [](int i) { return i; },                                         // as they sort
      [](int i) { return k_payees - 1 - i; },                          // the reverse
      [](int i) { return static_cast<int>((i * 7919L) % k_payees); },  // scattered
  };
  for (std::size_t order = 0; order < orders.size(); ++order) {
    SCOPED_TRACE("order " + std::to_string(order));
    std::vector<payment> payments;
    for (int i = 0; i < k_payees; ++i) {
      int payee = orders[order](i);
      payments.push_back({name_of(payee), payee % 3 == 0 ? "1.00" : "2.50"});
      // Every fifth step pays a second payee as well, so that counts and amounts differ along the
      // list. Halving stays within the same names and leaves the number of payees at 70,000; in
      // the reverse order the halved payee can come before its own turn.
      if (i % 5 == 0) {
        payments.push_back({name_of(payee / 2), "0.25"});
      }
    }
    std::string text = export_of(payments);
    // With workers the listing is sorted and made in parts, unless the room
    // for merging the parts, or for their lines, is refused.
    struct way {
      unsigned workers;
      std::uint64_t listing_allowed;
    };
    // The first way, without workers, is the one the others are compared with, so it has to stay
    // first. ~0ull sets no practical limit; the small limits 1 and 2 bring about the refusals,
    // after which the report must still be the same.
    const way ways[] = {{0, ~0ull}, {7, ~0ull}, {7, 1}, {7, 2}, {2, ~0ull}};
    std::string reports[std::size(ways)];
    for (std::size_t i = 0; i < std::size(ways); ++i) {
      testing::fake_platform fake;
      fake.services.scan_workers = ways[i].workers;
      fake.services.listing_workers = ways[i].workers;
      fake.memory.listing_allowed = ways[i].listing_allowed;
      fake.files.files["a.qif"] = text;
      ASSERT_EQ(fake.run({"a.qif", "r.rpt"}), 0);
      reports[i] = fake.report("r.rpt");
      // Compared as a truth value, since a mismatch would otherwise print two reports of 70,000
      // payees.
      EXPECT_TRUE(reports[i] == reports[0]) << "way " << i;
    }
    // The stored report has "\r\n" line ends. With one in front, only a line that starts with the
    // name is found.
    std::size_t first = reports[0].find("\r\n" + name_of(0) + " ");
    std::size_t last = reports[0].find("\r\n" + name_of(k_payees - 1) + " ");
    EXPECT_LT(first, last);
    EXPECT_NE(reports[0].find("Payees:70000"), std::string::npos);
  }
}

// Payments of three payees are mixed, so payees and payments must be counted apart: 3 and 7. The
// amounts add up to 1234.50.
TEST(print_payee_list, totals_line) {
  testing::report_run run(export_of({{"ONE", "1000.00"},
                                     {"TWO", "100.00"},
                                     {"THREE", "100.00"},
                                     {"ONE", "10.00"},
                                     {"TWO", "10.00"},
                                     {"THREE", "10.00"},
                                     {"ONE", "4.50"}}));
  EXPECT_TRUE(
      run.report_holds("\n==========================       =====       =========\n"
                       "Payees:  3      Electronic Pymts:   7       $  1234.50\n"));
}

TEST(print_payee_list, listing_breaks_its_page) {
  // The summary page starts at 8 lines; the 52nd payee line fills it.
  std::vector<payment> payments;
  // 8 + 52 = 60 lines fill the page. Counting from 00, the 52nd payee is PAYEE 51, so PAYEE 52 is
  // the first one on the new page.
  for (int i = 0; i < 53; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PAYEE %02d", i);
    payments.push_back({name, "1.00"});
  }
  testing::report_run run(export_of(payments));
  std::string report = run.report();
  // The listing's lines, behind the detail lines of the same payees.
  std::size_t p51 = report.rfind("PAYEE 51");
  std::size_t p52 = report.rfind("PAYEE 52");
  ASSERT_NE(p51, std::string::npos);
  ASSERT_NE(p52, std::string::npos);
  std::string between = report.substr(p51, p52 - p51);
  EXPECT_NE(between.find("\f"), std::string::npos);
  EXPECT_NE(between.find("Electronic Payments Summary"), std::string::npos);
  std::size_t first_summary = report.find("Electronic Payments Summary");
  // The second summary heading in the whole report must be the one between these two lines, so no
  // page break came earlier in the listing.
  EXPECT_EQ(report.find("Electronic Payments Summary", first_summary + 1),
            p51 + between.find("Electronic Payments Summary"));
}

TEST(try_add_payee, refused_node_ends_the_run_without_farewell) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = export_of({{"ONE", "1.00"}, {"TWO", "2.00"}, {"ONE", "3.00"}});
  // ONE takes the first node and TWO asks for the second, so the run ends at the second payment
  // and the third is not reached.
  fake.memory.fail_node_at = 2;
  EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), k_status_error);
  std::string console = fake.console.text();
  const std::string ending = "\r\nError: Memory allocation failure!\r\n\r\nProgram terminated!";
  // Guards the subtraction below: sizes are unsigned, and a shorter text would wrap round to a
  // huge start.
  ASSERT_GE(console.size(), ending.size());
  EXPECT_EQ(console.substr(console.size() - ending.size()), ending);
  // The detail line of the refused payment stands open, cut after the payee.
  std::string report = fake.report("r.rpt");
  // 29 is the three letters of TWO and 26 blanks; nothing may follow them, not even a line end.
  EXPECT_EQ(report.substr(report.size() - 29), "TWO" + std::string(26, ' '));
}

TEST(print_payee_list, refused_listing_ends_after_the_summary_header) {
  testing::fake_platform fake;
  fake.files.files["a.qif"] = export_of({{"ONE", "1.00"}});
  fake.memory.fail_listing = true;
  EXPECT_EQ(fake.run({"a.qif", "r.rpt"}), k_status_error);
  std::string report = fake.report("r.rpt");
  EXPECT_EQ(report.find("Pymts         Amount"), std::string::npos);
  // These seven characters end the page header, so the report stops right behind it without a line
  // end.
  EXPECT_EQ(report.substr(report.size() - 7), "Page  2");
}

}  // namespace
}  // namespace tolb

// SPDX-License-Identifier: MIT
// The CSV file's rows, field by field: what is quoted, what is cut and what
// each column holds for each class of detail line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "tolb/utf8.h"

namespace tolb {
namespace {

// Runs the whole program over small exports built in memory and compares the CSV file it writes
// with rows worked out by hand. The table test goes through csv_rows_of, which wraps one record
// into an export, checks the header and gives back what follows it. The other two tests build
// exports of many records themselves: one feeds repeatable random bytes and walks the file as
// UTF-8, the other compares a file of about a megabyte as a whole. Each run has a fake platform of
// its own, so no files carry over from one case to the next.
constexpr std::string_view k_header =
    "class,date,amount,cleared,payee,confirmation,transmitted_on,lead_days,stop_note\r\n";

// The CSV rows (header left out) of a run over one record.
std::string csv_rows_of(const std::vector<std::string>& record) {
  std::string bytes = "!Type:Bank\n";
  for (const std::string& line : record) {
    bytes += line + "\n";
  }
  // The "^" line closes the record; without it the export would end in the middle of one.
  bytes += "^\n";
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  // EXPECT, not ASSERT: a function that returns a value cannot use ASSERT. A failed run therefore
  // goes on to the checks below, with the console text in the message.
  EXPECT_EQ(fake.run({"--csv", "p.csv", "a.qif", "r.rpt"}), 0) << fake.console.text();
  std::string csv = fake.files.files["p.csv"];
  EXPECT_EQ(csv.substr(0, k_header.size()), k_header);
  // substr throws when its start lies past the end, so a file shorter than the header is given
  // back as it is and shows up in the caller's comparison.
  return csv.size() < k_header.size() ? csv : csv.substr(k_header.size());
}

// One record, its lines without line ends, and the exact bytes wanted after the header. A record
// with a stop note wants two rows: the payment's, then a "stopped" one with the amount 0.00.
struct case_ {
  const char* name;
  std::vector<std::string> record;
  std::string rows;
};

TEST(csv_rows, each_field_as_the_file_stores_it) {
  // Longer than what is kept of a payee: of these 120 letters the row wants the first 95.
  const std::string long_payee(120, 'W');
  // The lead time is the payment date less the transmission date: 1/15 less 1/10 gives 5. It is
  // filled even where both dates are left empty: 2/30/93 counts on to March 2 and 6/31/93 to July
  // 1, which gives -121. In the cut stop note, 48 letters and the first byte of a two-byte
  // sequence are kept; that lone 0xC3 is then read as Windows-1252 and stored as 0xC3 0x83.
  const case_ cases[] = {
      {"a plain payee, cleared, with its lead time",
       {"D 1/15/93", "T-1,045.20", "CX", "NE-PMT", "PFIRST FEDERAL", "A5604-819-4   1/10/93"},
       "transmitted,1993-01-15,1045.20,X,FIRST FEDERAL,5604-819-4,1993-01-10,5,\r\n"},
      {"a comma in the payee quotes it",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PSMITH, JOHN"},
       "transmitted,1993-01-15,10.00,,\"SMITH, JOHN\",,,,\r\n"},
      {"a quote in the payee quotes it and is doubled",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PTHE \"BEST\" CO"},
       "transmitted,1993-01-15,10.00,,\"THE \"\"BEST\"\" CO\",,,,\r\n"},
      {"a comma in the confirmation quotes it",
       {"D 1/15/93", "T-10.00", "NFIXED", "PGAS", "A12,4-56-7    1/13/93"},
       "transmitted,1993-01-15,10.00,,GAS,\"12,4-56-7\",1993-01-13,2,\r\n"},
      {"a pending payment has no transmission data",
       {"D 2/ 1/93", "T-7.50", "N>>>>>", "PWATER", "A1111-222-3   1/30/93"},
       "pending,1993-02-01,7.50,,WATER,,,,\r\n"},
      {"a comma in the stop note quotes it, and keeps the columns",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PGAS CO", "A1234-567-8   1/10/93",
        "MSTOPPED ON 1/12 (Confirm: 77-1, 78-2)"},
       "transmitted,1993-01-15,10.00,,GAS CO,1234-567-8,1993-01-10,5,\r\n"
       "stopped,1993-01-15,0.00,,GAS CO,,,,\"(Confirm: 77-1, 78-2)\"\r\n"},
      {"a quote in the stop note quotes it and is doubled",
       {"D 1/15/93", "T-10.00", "N>>>>>", "PGAS CO", "MSTOPPED ON 1/12 (Confirm: \"A\" 7)"},
       "pending,1993-01-15,10.00,,GAS CO,,,,\r\n"
       "stopped,1993-01-15,0.00,,GAS CO,,,,\"(Confirm: \"\"A\"\" 7)\"\r\n"},
      {"a payee longer than a piece keeps the first piece's text",
       {"D 1/15/93", "T-10.00", "NE-PMT", "P" + long_payee},
       "transmitted,1993-01-15,10.00,," + long_payee.substr(0, 95) + ",,,,\r\n"},
      // Texts a spreadsheet would take for a formula get a "'" in front;
      // figures and dates are written as before.
      {"a formula in the payee",
       {"D 1/15/93", "T-10.00", "NE-PMT", "P=HYPERLINK(\"http://x\",\"y\")"},
       "transmitted,1993-01-15,10.00,,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,,,\r\n"},
      {"each formula start, in each text field",
       {"D 1/15/93", "T-10.00", "NE-PMT", "P+1", "A@SUM-1-2     1/14/93"},
       "transmitted,1993-01-15,10.00,,'+1,'@SUM-1-2,1993-01-14,1,\r\n"},
      {"a minus",
       {"D 1/15/93", "T-10.00", "NE-PMT", "P-2+3"},
       "transmitted,1993-01-15,10.00,,'-2+3,,,,\r\n"},
      {"a tab",
       {"D 1/15/93", "T-10.00", "NE-PMT", "P\tX"},
       "transmitted,1993-01-15,10.00,,'\tX,,,,\r\n"},
      {"a formula in the stop note",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PGAS", "M(Confirm:12345) =1+2 stopped"},
       "transmitted,1993-01-15,10.00,,GAS,,,,\r\n"
       "stopped,1993-01-15,0.00,,GAS,,,,'=1+2 stopped\r\n"},
      {"a formula sign inside the text is left alone",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PA=B"},
       "transmitted,1993-01-15,10.00,,A=B,,,,\r\n"},
      // One encoding in the file: UTF-8 kept, other bytes read as
      // Windows-1252, the unassigned ones as U+FFFD.
      {"Windows-1252 beside UTF-8",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PCAF\xC9 \xE2\x82\xAC \x80 \xC3\xA9 \x81"},
       "transmitted,1993-01-15,10.00,,CAF\xC3\x89 \xE2\x82\xAC \xE2\x82\xAC \xC3\xA9 "
       "\xEF\xBF\xBD,,,,\r\n"},
      {"a sequence cut by the stop note's end",
       {"D 1/15/93", "T-10.00", "NE-PMT", "PGAS",
        "M(Confirm:12345) " + std::string(48, 'x') + "\xC3\xA9"},
       "transmitted,1993-01-15,10.00,,GAS,,,,\r\n"
       "stopped,1993-01-15,0.00,,GAS,,,," +
           std::string(48, 'x') + "\xC3\x83\r\n"},
      // Dates the calendar does not have are left empty; dates without
      // padding and ISO dates read by their separators.
      {"no day of the calendar",
       {"D2/30/93", "T-10.00", "NE-PMT", "PGAS", "A77-1-2       6/31/93"},
       "transmitted,,10.00,,GAS,77-1-2,,-121,\r\n"},
      {"dates without padding",
       {"D12/5/93", "T-10.00", "NE-PMT", "PGAS", "A77-1-2       12/1/93"},
       "transmitted,1993-12-05,10.00,,GAS,77-1-2,1993-12-01,4,\r\n"},
      {"ISO dates",
       {"D2022-09-23", "T-10.00", "NE-PMT", "PGAS", "A7/7/1-2      2022-09-20"},
       "transmitted,2022-09-23,10.00,,GAS,7/7/1-2,2022-09-20,3,\r\n"},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csv_rows_of(c.record), c.rows);
  }
}

// Whatever bytes the export's texts hold, the file is valid UTF-8.
TEST(csv_rows, the_file_is_utf8_whatever_the_export_holds) {
  std::string bytes = "!Type:Bank\n";
  // A fixed seed, so a failure comes back with the same bytes on the next run.
  std::uint32_t seed = 12345;
  // The seed is captured by reference: each call goes on where the last one stopped, and no two
  // texts start the sequence afresh.
  auto random_text = [&seed](std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      seed = seed * 1103515245 + 12345;
      // Takes bits 16 to 23 of the seed, since the low bits of such a generator repeat after a
      // short period.
      char c = static_cast<char>(seed >> 16);
      // A line end inside the text would split the field into two lines, so it is replaced, as are
      // the zero byte and 0x1A.
      text += c == '\n' || c == '\r' || c == '\0' || c == '\x1a' ? 'x' : c;
    }
    return text;
  };
  // Payees run from 1 to 90 bytes and so stay below the 95 that a row keeps. The 60 bytes of the
  // note are more than the 49 kept in the table above, so the cut falls at random places, inside
  // sequences too.
  for (int i = 0; i < 400; ++i) {
    bytes += "D 1/15/93\nT-10.00\nNE-PMT\nP" + random_text(1 + i % 90) + "\nA" + random_text(40) +
             "-/-/ 1/14/93\nM(Confirm:12345) " + random_text(60) + "\n^\n";
  }
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  ASSERT_EQ(fake.run({"--csv", "p.csv", "a.qif", "r.rpt"}), 0) << fake.console.text();
  std::string_view csv = fake.files.files["p.csv"];
  // At least 100 bytes for each record; an empty or nearly empty file would pass the walk below
  // without testing anything.
  ASSERT_GT(csv.size(), 400 * 100u);
  while (!csv.empty()) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // for ASCII.
    std::size_t size = static_cast<unsigned char>(csv[0]) < 0x80 ? 1 : utf8_sequence(csv);
    // Has to stop the test: with a size of 0 the view would not shrink and the loop would not end.
    ASSERT_NE(size, 0u) << "not UTF-8 at byte " << fake.files.files["p.csv"].size() - csv.size();
    csv.remove_prefix(size);
  }
}

// Rows that reach over several of the file's buffers come whole and in order.
TEST(csv_rows, rows_across_buffer_ends) {
  constexpr int k_records = 8000;
  std::string bytes = "!Type:Bank\n";
  std::string want(k_header);
  for (int i = 0; i < k_records; ++i) {
    // The number makes each row different, so a lost, repeated or swapped row shows. With at most
    // 90 bytes no payee is cut.
    std::string payee = "PAYEE " + std::to_string(i) + std::string(80, 'Q');
    bytes += "D 3/ 9/93\nT-" + std::to_string(i) + ".25\nNE-PMT\nP" + payee + "\n^\n";
    want += "transmitted,1993-03-09," + std::to_string(i) + ".25,," + payee + ",,,,\r\n";
  }
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  ASSERT_EQ(fake.run({"--csv", "p.csv", "a.qif", "r.rpt"}), 0);
  const std::string& got = fake.files.files["p.csv"];
  // Makes sure that the file is large, over 786,432 bytes; a row with a four-digit number takes
  // 128.
  ASSERT_GT(got.size(), std::size_t{3} << 18);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, about a megabyte
  // each.
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace tolb

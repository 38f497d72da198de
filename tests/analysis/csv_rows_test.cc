// SPDX-License-Identifier: MIT
// The CSV file's rows, field by field: what is quoted, what is cut and what
// each column holds for each class of detail line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace tolb {
namespace {

constexpr std::string_view k_header =
    "class,date,amount,cleared,payee,confirmation,transmitted_on,lead_days,stop_note\r\n";

// The CSV rows (header left out) of a run over one record.
std::string csv_rows_of(const std::vector<std::string>& record) {
  std::string bytes = "!Type:Bank\n";
  for (const std::string& line : record) {
    bytes += line + "\n";
  }
  bytes += "^\n";
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  EXPECT_EQ(fake.run({"--csv", "p.csv", "a.qif", "r.rpt"}), 0) << fake.console.text();
  std::string csv = fake.files.files["p.csv"];
  EXPECT_EQ(csv.substr(0, k_header.size()), k_header);
  return csv.size() < k_header.size() ? csv : csv.substr(k_header.size());
}

struct case_ {
  const char* name;
  std::vector<std::string> record;
  std::string rows;
};

TEST(csv_rows, each_field_as_the_file_stores_it) {
  const std::string long_payee(120, 'W');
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
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(csv_rows_of(c.record), c.rows);
  }
}

// Rows that reach over several of the file's buffers come whole and in order.
TEST(csv_rows, rows_across_buffer_ends) {
  constexpr int k_records = 8000;
  std::string bytes = "!Type:Bank\n";
  std::string want(k_header);
  for (int i = 0; i < k_records; ++i) {
    std::string payee = "PAYEE " + std::to_string(i) + std::string(80, 'Q');
    bytes += "D 3/ 9/93\nT-" + std::to_string(i) + ".25\nNE-PMT\nP" + payee + "\n^\n";
    want += "transmitted,1993-03-09," + std::to_string(i) + ".25,," + payee + ",,,,\r\n";
  }
  testing::fake_platform fake;
  fake.files.files["a.qif"] = bytes;
  ASSERT_EQ(fake.run({"--csv", "p.csv", "a.qif", "r.rpt"}), 0);
  const std::string& got = fake.files.files["p.csv"];
  ASSERT_GT(got.size(), std::size_t{3} << 18);
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace tolb

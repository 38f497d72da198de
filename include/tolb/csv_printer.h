// SPDX-License-Identifier: MIT
// The CSV file's layout of the detail rows (RFC 4180, CR LF line ends): the
// fields in UTF-8, quoted where they must be, and a text that a spreadsheet
// would take for a formula behind a "'".
#pragma once

#include <cstddef>
#include <string_view>

#include "tolb/report_rows.h"

namespace tolb {

// The columns of the CSV file, in order.
inline constexpr std::string_view k_csv_header =
    "class,date,amount,cleared,payee,confirmation,transmitted_on,lead_days,stop_note\r\n";

// The longest CSV row: its fields at their longest with every byte three
// in UTF-8 (more than a quote doubled takes), the quotes, the "'" before a
// formula, the commas and the line end, stay inside this (about 690).
inline constexpr std::size_t k_csv_row_room = 768;

// The row of one detail line: class, date, amount, cleared, payee,
// confirmation, transmitted_on, lead_days, stop_note; it ends the row.
char* put_csv_row(char* to, const detail_row& row);

}  // namespace tolb

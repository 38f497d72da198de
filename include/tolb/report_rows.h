// SPDX-License-Identifier: MIT
// The values the outputs show, made once by the analysis: each printer (the
// report, the CSV file, the web page) lays them out in its own form, so
// that all three show the very same figures.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolb {

// The classes of a detail line.
enum class payment_class : std::uint8_t { transmitted, pending, stopped };

// The class as the CSV file and the page name it.
constexpr std::string_view class_name(payment_class kind) {
  switch (kind) {
    case payment_class::transmitted:
      return "transmitted";
    case payment_class::pending:
      return "pending";
    default:
      return "stopped";
  }
}

// A date as YYYY-MM-DD, or empty where its text gives no calendar date.
struct iso_date_text {
  char text[10];
  std::uint8_t size;
  std::string_view view() const { return {text, size}; }
};

// One detail line: a transmitted or a pending payment, or a stopped one.
// The texts are the record's fields, cut as the record keeps them; they
// live as long as the record does. A row is made for every payment, so its
// figures and dates are not set ahead: `detail_row row{}` is a blank one.
struct detail_row {
  payment_class kind;
  std::string_view date;
  // The amount as the export writes it (commas taken out); "0.00" for a
  // stopped payment.
  std::string_view amount;
  std::string_view cleared;
  // The payee cut to the report's 25 characters, and its whole text.
  std::string_view payee;
  std::string_view payee_whole;
  // The transmission data of a transmitted payment, or the data before the
  // stop of a stopped one; `address_given` when the record had an address.
  std::string_view address;
  bool address_given;
  // A transmitted payment whose address holds transmission data: its
  // confirmation number, the date of transmission and the lead time.
  bool has_xmit;
  std::int16_t lead_time;
  std::string_view confirmation;
  std::string_view stop_note;
  // The ISO forms of the dates, made only where the CSV file or the page
  // shows them.
  iso_date_text iso_date;
  iso_date_text transmitted_on;
};

// A month's subtotal block with its estimated service fee.
struct month_block {
  std::string_view label;
  float total = 0.0f;
  std::int64_t count = 0;
  float fee = 0.0f;
  float cost_per_payment = 0.0f;
};

// A line of the payee listing, and the listing's totals.
struct listing_line {
  std::string_view name;
  std::int64_t pymts = 0;
  float amount = 0.0f;
};
struct listing_totals {
  std::int64_t payees = 0;
  std::int64_t payments = 0;
  float total = 0.0f;
};

// The figures of the usage notes.
struct usage_notes {
  std::int64_t records_scanned = 0;
  std::int64_t credit_count = 0;
  float credit_total = 0.0f;
  std::int64_t debit_count = 0;
  float debit_total = 0.0f;
  // Shares in percent; the dollar share is printed from its extended
  // precision.
  float payment_share = 0.0f;
  long double dollar_share = 0.0L;
  // An electronic payment was counted; without one the average, smallest
  // and largest keep their starting values.
  bool any_payment = false;
  float average = 0.0f;
  float smallest = 0.0f;
  float largest = 0.0f;
  bool any_lead_time = false;
  std::int64_t lead_average = 0;
  std::int16_t lead_min = 0;
  std::int16_t lead_max = 0;
  std::int64_t stopped_count = 0;
  float stopped_share = 0.0f;
};

}  // namespace tolb

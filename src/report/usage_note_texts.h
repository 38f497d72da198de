// SPDX-License-Identifier: MIT
// The words of the usage notes, as the report writes them. The page shows
// the same notes; its labels are these texts in sentence case
// (note_label), so that the words are kept in one place.
#pragma once

#include <string>
#include <string_view>

namespace tolb::note_text {

inline constexpr std::string_view k_heading = "Usage Notes";
inline constexpr std::string_view k_heading_rule = "-----------";
inline constexpr std::string_view k_records = "Number of records scanned: ";
inline constexpr std::string_view k_records_unit = " QIF records";
inline constexpr std::string_view k_credits = "Overall Deposits/Credits : ";
inline constexpr std::string_view k_debits = "Overall Payments/Debits  : ";
inline constexpr std::string_view k_totaling = " totaling $";
inline constexpr std::string_view k_payment_share = "E-PMTs represented ";
inline constexpr std::string_view k_payment_share_of = " of all payment transactions made.";
inline constexpr std::string_view k_dollar_share = "E-PMT dollars represented ";
inline constexpr std::string_view k_dollar_share_of = " of all payment dollars.";
inline constexpr std::string_view k_average = "Average  E-PMT  : $";
inline constexpr std::string_view k_smallest = "Smallest E-PMT  : $";
inline constexpr std::string_view k_largest = "Largest E-PMT : $";
inline constexpr std::string_view k_lead_average = "Average Xmit-To-Payment Lead-Time : ";
inline constexpr std::string_view k_lead_min = "Minimum Lead-Time : ";
inline constexpr std::string_view k_lead_max = "Maximum Lead-Time : ";
inline constexpr std::string_view k_days = " days";
inline constexpr std::string_view k_stopped_count = "Number  Of E-PMTs Stopped : ";
inline constexpr std::string_view k_stopped_share = "Percent Of E-PMTs Stopped : ";
inline constexpr std::string_view k_none_stopped = "No Stopped E-PMTs Found.";

// A note's text as a label: its column padding, colon and dollar sign
// dropped, and every word after the first in lower case but those naming
// E-PMTs ("Overall Deposits/Credits : " gives "Overall deposits/credits").
std::string note_label(std::string_view text);

}  // namespace tolb::note_text

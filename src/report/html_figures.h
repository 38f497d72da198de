// SPDX-License-Identifier: MIT
// Figures as the web page writes them for people: digit grouping, ISO
// months, and the even steps of a chart's axis. The text report keeps its
// own forms; these are the page's only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolb {

// A figure as the report prints it ("-31272.41", "167") with its digits
// grouped in threes ("-31,272.41", "167"); any other text as it is.
std::string grouped(std::string_view printed);
std::string grouped_count(std::int64_t count);
// A dollar figure printed "%.2f" and grouped, with its sign before the "$".
std::string grouped_dollars(double value);

// A calendar month as a number (year * 12 + month - 1).
using month_number = std::int32_t;
// The month of a subtotal block's label ("11/92", " 1/93"; a two-digit year
// through the 50/49 window), or none for a label that names no month.
std::optional<month_number> month_of_label(std::string_view label);
// "1993-01" for the month of January 1993.
std::string iso_month(month_number month);
// The month of an ISO date ("1993-01-15"), or none.
std::optional<month_number> month_of_iso_date(std::string_view date);

// The ticks of a chart's axis: from 0 to `top` in even steps of 1, 2, 2.5
// or 5 times a power of ten (of at least 1 for counts).
struct axis_scale {
  double step = 1.0;
  int steps = 1;
  double top() const { return step * steps; }
};
// The scale whose few ticks reach `largest`; `largest` of 0 or less gets
// one step.
axis_scale axis_for(double largest, bool whole);
// A tick's value as its label shows it: grouped, or in a compact form
// ("12.5k", "1.2M") once the axis reaches 10,000, with as many decimals as
// the step needs.
std::string axis_label(double value, const axis_scale& scale);

}  // namespace tolb

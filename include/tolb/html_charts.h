// SPDX-License-Identifier: MIT
// The charts of the web page, drawn as inline SVG: labelled axes, each mark
// with its exact figures in a <title>, and a text alternative.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolb {

// A month's subtotal as the report shows it; the label is HTML text.
struct page_month {
  std::string label;
  float total = 0.0f;
  std::int64_t count = 0;
  float fee = 0.0f;
  float cost_per_payment = 0.0f;
};

// One bar of the lead times: its label (HTML text) and its payments.
struct lead_bar {
  std::string label;
  std::int64_t payments = 0;
};

// The amount paid in each month as a bar and its estimated fee beside it,
// on an axis of its own; a month of nothing keeps its place.
std::string month_chart(std::span<const page_month> months);
// How many payments had each lead time; a bar of none keeps its place.
std::string lead_chart(std::span<const lead_bar> bars);

// A dollar figure as the report prints it ("%.2f").
std::string money(double value);

}  // namespace tolb

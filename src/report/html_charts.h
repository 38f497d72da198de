// SPDX-License-Identifier: MIT
// The charts of the web page, drawn as inline SVG: axes whose ticks stand
// at even steps, each labelled with its own value at its height; each bar
// with its exact figures in a <title>; a text alternative. Every chart has
// the same width, so that all of them print at one scale. A chart with
// nothing to show is one sentence.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tolb {

// One bar: its label under the axis (HTML text; empty where the axis has no
// room for it), its value, its exact figures (HTML text) and, when it links
// to a place on the page, that place ("#d-1993-01").
struct chart_bar {
  std::string label;
  double value = 0.0;
  std::string title;
  std::string link;
};

// What a chart says of itself. The texts are HTML text.
struct chart_text {
  const char* id = "";
  std::string title;
  std::string description;
  std::string value_title;
  std::string bar_title;
  // Said instead of the chart when no bar has a value above 0.
  std::string nothing_to_show;
  // Counts step in whole numbers.
  bool whole = false;
  const char* bar_class = "paid";
};

// Bars standing on a horizontal axis, in the given order.
std::string column_chart(const chart_text& text, std::span<const chart_bar> bars);
// Bars lying along a horizontal value axis, their labels to the left.
std::string row_chart(const chart_text& text, std::span<const chart_bar> bars);

// A dollar figure as the report prints it ("%.2f").
std::string money(double value);

}  // namespace tolb

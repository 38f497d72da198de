// SPDX-License-Identifier: MIT
#include "report/html_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "report/html_figures.h"

namespace tolb {
namespace {

// Builds bar charts as strings of inline SVG. Both chart functions first turn away bars without a
// value above 0, then take an axis from the largest value, set the plot's edges from the room its
// labels need, and append grid, bars, labels and base line to what svg_start opened. The drawing
// is 760 units wide and its y grows downwards, so a taller column starts at a smaller y. Texts and
// links go in unescaped; a caller hands them over as HTML.
constexpr double k_width = 760.0;
constexpr double k_plot_height = 220.0;
constexpr double k_top = 16.0;
constexpr double k_right = 16.0;
constexpr double k_bottom = 52.0;
// Width of a character of the axis's 12-pixel figures, a little generous,
// so that a label never runs into the axis title.
constexpr double k_char_width = 7.2;
constexpr double k_title_room = 30.0;

// One decimal places a shape to a tenth of a unit, finer than a pixel at the chart's own size.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A bar's value, exact, for a reader that checks the chart against its
// axis.
std::string value_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The width that the longest of the axis's labels takes.
double label_room(const axis_scale& scale) {
  // Sizes are counted in bytes, which are characters here as axis_label makes ASCII only: "12.5k"
  // takes 5 * 7.2 = 36.
  std::size_t longest = 0;
  for (int i = 0; i <= scale.steps; ++i) {
    longest = std::max(longest, axis_label(scale.step * i, scale).size());
  }
  return static_cast<double>(longest) * k_char_width;
}

// A chart whose bars are links is a figure: an image's parts could not be
// reached.
std::string svg_start(const chart_text& text, double height, std::span<const chart_bar> bars) {
  bool links =
      std::any_of(bars.begin(), bars.end(), [](const chart_bar& one) { return !one.link.empty(); });
  const char* role = links ? "figure" : "img";
  std::string id = text.id;
  // The region and the svg are both named by the title's id, made from `text.id`, so two charts on
  // one page need different ids.
  std::string svg = "<div class=\"chart\" role=\"region\" tabindex=\"0\" aria-labelledby=\"" + id +
                    "-title\"><svg role=\"" + role + "\" aria-labelledby=\"" + id + "-title " + id +
                    "-desc\" viewBox=\"0 0 " + number(k_width) + " " + number(height) +
                    "\" width=\"" + number(k_width) + "\" height=\"" + number(height) + "\">";
  svg += "<title id=\"" + id + "-title\">" + text.title + "</title>";
  svg += "<desc id=\"" + id + "-desc\">" + text.description + "</desc>";
  return svg;
}

// A bar, or a hairline for one of no value, so that its place shows; inside
// a link when it has one.
std::string bar(const chart_text& text, const chart_bar& one, double x, double y, double width,
                double height) {
  std::string rect = "<rect class=\"" + std::string(text.bar_class) + "\" x=\"" + number(x) +
                     "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
                     number(height) + "\" data-value=\"" + value_text(one.value) + "\"><title>" +
                     one.title + "</title></rect>";
  if (one.link.empty()) {
    return rect;
  }
  // The title stands inside an attribute here, so a double quote in it has to come as an entity.
  return "<a href=\"" + one.link + "\" aria-label=\"" + one.title + "\">" + rect + "</a>";
}

// False for no bars at all as well, which keeps the chart functions from dividing by a bar count
// or an axis of zero.
bool has_something(std::span<const chart_bar> bars) {
  return std::any_of(bars.begin(), bars.end(), [](const chart_bar& one) { return one.value > 0; });
}

std::string nothing(const chart_text& text) {
  return "<p class=\"no-chart\" id=\"" + std::string(text.id) + "\">" + text.nothing_to_show +
         "</p>";
}

double largest(std::span<const chart_bar> bars) {
  double most = 0.0;
  for (const chart_bar& one : bars) {
    most = std::max(most, one.value);
  }
  return most;
}

}  // namespace

std::string money(double value) {
  // The largest float prints in 42 characters, so a figure that was one before fits whole.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string column_chart(const chart_text& text, std::span<const chart_bar> bars) {
  if (!has_something(bars)) {
    return nothing(text);
  }
  axis_scale scale = axis_for(largest(bars), text.whole);
  // With "12.5k" as the longest label, `left` is 30 + 36 + 10 = 76 and the plot is 760 - 76 - 16 =
  // 668 wide.
  double left = k_title_room + label_room(scale) + 10.0;
  double base = k_top + k_plot_height;
  double plot_width = k_width - left - k_right;
  double slot = plot_width / static_cast<double>(bars.size());
  // Twelve bars on 668 units get slots of 55.7 and bars of 39. With few bars the width stops at
  // 40, and with very many each still gets 1 unit.
  double bar_width = std::max(1.0, std::min(slot * 0.7, 40.0));
  std::string svg = svg_start(text, base + k_bottom, bars);
  svg += "<g class=\"axis\">";
  for (int i = 0; i <= scale.steps; ++i) {
    double y = base - k_plot_height * i / scale.steps;
    svg += "<line class=\"grid\" x1=\"" + number(left) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(k_width - k_right) + "\" y2=\"" + number(y) + "\"/>";
    svg += "<text class=\"tick\" x=\"" + number(left - 6) + "\" y=\"" + number(y) +
           "\" dominant-baseline=\"central\" text-anchor=\"end\">" +
           axis_label(scale.step * i, scale) + "</text>";
  }
  svg += "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(12 " +
         number(k_top + k_plot_height / 2) + ") rotate(-90)\">" + text.value_title + "</text>";
  svg += "</g><g class=\"bars\">";
  // Labels stand under every bar that leaves room for them.
  std::size_t longest = 0;
  for (const chart_bar& one : bars) {
    longest = std::max(longest, one.label.size());
  }
  // Twelve labels such as "1993-01" need 7 * 7.2 + 6 = 56.4 units in slots of 55.7, so every
  // second one is written.
  std::size_t every = static_cast<std::size_t>(
      std::ceil((static_cast<double>(longest) * k_char_width + 6.0) / slot));
  every = std::max<std::size_t>(every, 1);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const chart_bar& one = bars[i];
    double middle = left + slot * (static_cast<double>(i) + 0.5);
    // A value below zero counts as zero, and the least height of 1 draws it as a hairline.
    double height = std::max(k_plot_height * std::max(0.0, one.value) / scale.top(), 1.0);
    svg += bar(text, one, middle - bar_width / 2, base - height, bar_width, height);
    if (i % every == 0 && !one.label.empty()) {
      svg += "<text class=\"label\" x=\"" + number(middle) + "\" y=\"" + number(base + 16) +
             "\" text-anchor=\"middle\">" + one.label + "</text>";
    }
  }
  svg += "</g><line class=\"base\" x1=\"" + number(left) + "\" y1=\"" + number(base) + "\" x2=\"" +
         number(k_width - k_right) + "\" y2=\"" + number(base) + "\"/>";
  svg += "<text class=\"axis-title\" x=\"" + number(left + plot_width / 2) + "\" y=\"" +
         number(base + 40) + "\" text-anchor=\"middle\">" + text.bar_title + "</text>";
  return svg + "</svg></div>";
}

std::string row_chart(const chart_text& text, std::span<const chart_bar> bars) {
  if (!has_something(bars)) {
    return nothing(text);
  }
  constexpr double k_row = 24.0;
  constexpr double k_name_room = 230.0;
  axis_scale scale = axis_for(largest(bars), text.whole);
  double left = k_name_room;
  // The last tick's label is centred on the plot's right end, so half the widest label is kept
  // free beyond it.
  double right = k_width - k_right - label_room(scale) / 2;
  double plot_width = right - left;
  // The height follows the number of bars: three make a base of 16 + 3 * 24 = 88 and an svg 140
  // high.
  double base = k_top + k_row * static_cast<double>(bars.size());
  std::string svg = svg_start(text, base + k_bottom, bars);
  svg += "<g class=\"axis\">";
  for (int i = 0; i <= scale.steps; ++i) {
    double x = left + plot_width * i / scale.steps;
    svg += "<line class=\"grid\" x1=\"" + number(x) + "\" y1=\"" + number(k_top) + "\" x2=\"" +
           number(x) + "\" y2=\"" + number(base) + "\"/>";
    svg += "<text class=\"tick\" x=\"" + number(x) + "\" y=\"" + number(base + 16) +
           "\" text-anchor=\"middle\">" + axis_label(scale.step * i, scale) + "</text>";
  }
  svg += "<text class=\"axis-title\" x=\"" + number(left + plot_width / 2) + "\" y=\"" +
         number(base + 40) + "\" text-anchor=\"middle\">" + text.value_title + "</text>";
  svg += "</g><g class=\"bars\">";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const chart_bar& one = bars[i];
    double y = k_top + k_row * static_cast<double>(i);
    double width = std::max(plot_width * std::max(0.0, one.value) / scale.top(), 1.0);
    // The bar is 16 high, with 4 units free above and below it in its row.
    svg += bar(text, one, left, y + 4, width, k_row - 8);
    // The label ends 8 units before the axis and is not measured, so a caller has to shorten a
    // long name, as payee_chart does.
    svg += "<text class=\"label\" x=\"" + number(left - 8) + "\" y=\"" + number(y + k_row / 2) +
           "\" dominant-baseline=\"central\" text-anchor=\"end\">" + one.label + "</text>";
  }
  svg += "</g><line class=\"base\" x1=\"" + number(left) + "\" y1=\"" + number(k_top) + "\" x2=\"" +
         number(left) + "\" y2=\"" + number(base) + "\"/>";
  return svg + "</svg></div>";
}

}  // namespace tolb

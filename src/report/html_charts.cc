// SPDX-License-Identifier: MIT
#include "tolb/html_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolb {
namespace {

// Draws two bar charts as inline SVG, each returned as one string. Both find their largest value,
// round it up to a top for the axis and scale the bars to that top within a plot area set by these
// margins. Labels and titles go into the markup as they come, so callers must pass them already
// escaped.
constexpr double k_plot_height = 200.0;
constexpr double k_top = 28.0;
constexpr double k_left = 70.0;
constexpr double k_right = 64.0;
constexpr double k_bottom = 52.0;

std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The smallest of 1, 2 and 5 times a power of ten that is at least
// `value`, so that the axis ends on a round figure.
double round_top(double value) {
  // Negated so that NaN leaves here too, along with zero and negative values; the logarithm below
  // needs a positive one.
  if (!(value > 0.0)) {
    return 1.0;
  }
  // For 730 the logarithm is about 2.86, so the power is 100; 100, 200 and 500 fall short and the
  // top becomes 1000.
  double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) {
      return step * power;
    }
  }
  // A fallback for rounding in log10 or pow: with an exact power the step of 10 always reaches the
  // value.
  return 10.0 * power;
}

std::string axis_figure(double value, bool whole) {
  char text[64];
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%.2f", value);
  return text;
}

// The ticks and figures of a vertical axis at x, its figures on the side
// `anchor` names, and its title turned along it.
std::string vertical_axis(double x, double top, bool whole, const char* anchor, double title_x,
                          const std::string& title) {
  std::string svg = "<g class=\"axis\">";
  svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(k_top) + "\" x2=\"" + number(x) +
         "\" y2=\"" + number(k_top + k_plot_height) + "\"/>";
  // The anchor also picks the side. Text anchored at its end finishes at its x, so figures and
  // ticks go to the left of the axis; otherwise they go to the right, away from the plot in both
  // charts.
  bool left = std::string_view(anchor) == "end";
  for (int step = 0; step <= 4; ++step) {
    // SVG's y grows downwards: step 0 lies on the base line at 228, step 4 at the top at 28.
    double y = k_top + k_plot_height - k_plot_height * step / 4.0;
    double tick_end = left ? x - 5 : x + 5;
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" + number(tick_end) +
           "\" y2=\"" + number(y) + "\"/>";
    svg += "<text x=\"" + number(left ? x - 8 : x + 8) + "\" y=\"" + number(y + 4) +
           "\" text-anchor=\"" + anchor + "\">" + axis_figure(top * step / 4.0, whole) + "</text>";
  }
  double middle = k_top + k_plot_height / 2.0;
  // The move comes before the turn, so the title turns about its own middle and not about the
  // corner of the drawing.
  svg += "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(" +
         number(title_x) + " " + number(middle) + ") rotate(-90)\">" + title + "</text>";
  return svg + "</g>";
}

// Opens the div and the svg and leaves both open; the chart functions close them. The two ids
// built from `id` are what aria-labelledby points to, so each chart on a page needs an id of its
// own.
std::string svg_start(const char* id, double width, const std::string& title,
                      const std::string& text_alternative) {
  double height = k_top + k_plot_height + k_bottom;
  std::string svg = "<div class=\"chart\"><svg role=\"img\" aria-labelledby=\"";
  svg += std::string(id) + "-title " + id + "-desc\" viewBox=\"0 0 " + number(width) + " " +
         number(height) + "\" width=\"" + number(width) + "\" height=\"" + number(height) + "\">";
  svg += "<title id=\"" + std::string(id) + "-title\">" + title + "</title>";
  svg += "<desc id=\"" + std::string(id) + "-desc\">" + text_alternative + "</desc>";
  return svg;
}

// A bar from the base line up to `height`; one of no height is drawn as a
// hairline, so that its place shows.
std::string bar(const char* css_class, double x, double width, double height,
                const std::string& title) {
  double shown = std::max(height, 1.0);
  // A rect grows downwards from its y, so a bar of height 50 starts at 178 to end on the base line
  // at 228.
  return "<rect class=\"" + std::string(css_class) + "\" x=\"" + number(x) + "\" y=\"" +
         number(k_top + k_plot_height - shown) + "\" width=\"" + number(width) + "\" height=\"" +
         number(shown) + "\"><title>" + title + "</title></rect>";
}

std::string base_line(double right) {
  return "<line class=\"base\" x1=\"" + number(k_left) + "\" y1=\"" +
         number(k_top + k_plot_height) + "\" x2=\"" + number(right) + "\" y2=\"" +
         number(k_top + k_plot_height) + "\"/>";
}

// The labels sit 16 below the base line and the axis title 40 below it, both within the 52 of
// k_bottom.
std::string under_label(double x, const std::string& text) {
  return "<text class=\"label\" x=\"" + number(x) + "\" y=\"" + number(k_top + k_plot_height + 16) +
         "\" text-anchor=\"middle\">" + text + "</text>";
}

std::string x_title(double middle, const std::string& text) {
  return "<text class=\"axis-title\" x=\"" + number(middle) + "\" y=\"" +
         number(k_top + k_plot_height + 40) + "\" text-anchor=\"middle\">" + text + "</text>";
}

std::string payments_word(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " payment" : " payments");
}

}  // namespace

// The buffer holds any finite float, which has at most 39 digits before the point; a much larger
// double would be cut short.
std::string money(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string month_chart(std::span<const page_month> months) {
  constexpr double k_slot = 40.0;
  // Six months or fewer share the least width of 240, so even an empty list gets a plot; 24 months
  // take 960.
  double plot_width = std::max(static_cast<double>(months.size()) * k_slot, 240.0);
  double width = k_left + plot_width + k_right;
  double largest_total = 0.0;
  double largest_fee = 0.0;
  for (const page_month& month : months) {
    largest_total = std::max(largest_total, static_cast<double>(month.total));
    largest_fee = std::max(largest_fee, static_cast<double>(month.fee));
  }
  // Each series has its own scale, as fees would hardly show beside the totals. The largest values
  // start at 0 and round_top() gives 1 for 0, so the divisions below never divide by zero.
  double total_top = round_top(largest_total);
  double fee_top = round_top(largest_fee);
  std::string alternative = std::to_string(months.size()) + " months";
  if (!months.empty()) {
    alternative += ", " + months.front().label + " to " + months.back().label;
  }
  alternative += "; the largest amount paid in a month $" + money(largest_total) +
                 ", the largest estimated fee $" + money(largest_fee) +
                 ". The table of the monthly subtotals holds every figure.";
  std::string svg =
      svg_start("months-chart", width, "Amount paid and estimated fee by month", alternative);
  svg += "<g class=\"legend\"><rect class=\"paid\" x=\"" + number(k_left) +
         "\" y=\"6\" width=\"12\" height=\"12\"/><text x=\"" + number(k_left + 16) +
         "\" y=\"16\">Amount paid</text><rect class=\"fee\" x=\"" + number(k_left + 120) +
         "\" y=\"6\" width=\"12\" height=\"12\"/><text x=\"" + number(k_left + 136) +
         "\" y=\"16\">Estimated fee</text></g>";
  svg += vertical_axis(k_left, total_top, true, "end", 14, "Amount paid ($)");
  svg +=
      vertical_axis(k_left + plot_width, fee_top, false, "start", width - 8, "Estimated fee ($)");
  for (std::size_t i = 0; i < months.size(); ++i) {
    const page_month& month = months[i];
    double x = k_left + static_cast<double>(i) * k_slot;
    std::string title = month.label + ": paid $" + money(month.total) + " in " +
                        payments_word(month.count) + "; estimated fee $" + money(month.fee) +
                        ", $" + money(month.cost_per_payment) + " a payment";
    svg += "<g>";
    // In a slot of 40 the paid bar covers 6 to 24 and the fee bar 25 to 34. A negative amount is
    // held at 0 and drawn as a hairline, while the title still tells the real figure.
    svg += bar("paid", x + 6, 18, k_plot_height * std::max(0.0, double{month.total}) / total_top,
               title);
    svg += bar("fee", x + 25, 9, k_plot_height * std::max(0.0, double{month.fee}) / fee_top, title);
    svg += under_label(x + k_slot / 2, month.label);
    svg += "</g>";
  }
  // Comes after the bars, so that it is painted over their feet.
  svg += base_line(k_left + plot_width);
  svg += x_title(k_left + plot_width / 2, "Month");
  return svg + "</svg></div>";
}

std::string lead_chart(std::span<const lead_bar> bars) {
  constexpr double k_slot = 36.0;
  double plot_width = std::max(static_cast<double>(bars.size()) * k_slot, 240.0);
  // There is no second axis here, so a narrow right margin of 24 is enough.
  double width = k_left + plot_width + 24.0;
  std::int64_t most = 0;
  std::int64_t all = 0;
  for (const lead_bar& one : bars) {
    most = std::max(most, one.payments);
    all += one.payments;
  }
  // Counts below 4 are taken as 4, which rounds up to 5, so a chart of few or no payments doesn't
  // end its axis at 1.
  double top = round_top(static_cast<double>(std::max<std::int64_t>(most, 4)));
  std::string alternative = payments_word(all) + " with a lead time:";
  for (const lead_bar& one : bars) {
    alternative += " " + one.label + (one.label == "1" ? " day " : " days ") +
                   std::to_string(one.payments) + ";";
  }
  // Turns the last semicolon into a full stop; without bars it is the colon from the start that is
  // replaced.
  alternative.back() = '.';
  std::string svg = svg_start("lead-chart", width, "Payments by lead time", alternative);
  svg += vertical_axis(k_left, top, true, "end", 14, "Payments");
  for (std::size_t i = 0; i < bars.size(); ++i) {
    double x = k_left + static_cast<double>(i) * k_slot;
    std::string title = bars[i].label + (bars[i].label == "1" ? " day: " : " days: ") +
                        payments_word(bars[i].payments);
    svg += "<g>";
    svg +=
        bar("lead", x + 8, 20, k_plot_height * static_cast<double>(bars[i].payments) / top, title);
    svg += under_label(x + k_slot / 2, bars[i].label);
    svg += "</g>";
  }
  svg += base_line(k_left + plot_width);
  svg += x_title(k_left + plot_width / 2, "Lead time (days from transmission to payment)");
  return svg + "</svg></div>";
}

}  // namespace tolb

// SPDX-License-Identifier: MIT
#include "report/html_figures.h"

#include <cmath>
#include <cstdio>

namespace tolb {
namespace {

// Turns figures into the page's texts and month labels into numbers, and chooses a chart's axis. A
// text that does not have the expected form is handed back as it came or gives no month, so
// callers need not check it first. axis_label chooses unit and decimals from the scale that
// axis_for made, so the labels of one axis must be given the same scale.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int two_digits(char high, char low) {
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

std::string grouped(std::string_view printed) {
  std::size_t start = printed.find_first_not_of(" -");
  if (start == std::string_view::npos) {
    return std::string(printed);
  }
  std::size_t end = start;
  while (end < printed.size() && is_digit(printed[end])) {
    ++end;
  }
  std::string_view rest = printed.substr(end);
  // Needs digits, then nothing or a point with digits behind it; "1e+10" or "12." comes back
  // unchanged.
  bool plain = end > start && (rest.empty() ||
                               (rest[0] == '.' && rest.size() > 1 &&
                                rest.find_first_not_of("0123456789", 1) == std::string_view::npos));
  if (!plain) {
    return std::string(printed);
  }
  std::string text(printed.substr(0, start));
  for (std::size_t i = start; i < end; ++i) {
    // In "31272" three digits are left at the 2 in the middle, so the comma goes before it.
    if (i > start && (end - i) % 3 == 0) {
      text += ',';
    }
    text += printed[i];
  }
  text += rest;
  return text;
}

std::string grouped_count(std::int64_t count) {
  return grouped(std::to_string(count));
}

std::string grouped_dollars(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(value));
  // A value such as -0.001 prints as 0.00 and loses its sign.
  bool negative = std::signbit(value) && std::string_view(text) != "0.00";
  return (negative ? "-$" : "$") + grouped(text);
}

std::optional<month_number> month_of_label(std::string_view label) {
  std::size_t slash = label.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash > 2 || label.size() != slash + 3) {
    return std::nullopt;
  }
  char high = slash == 2 ? label[0] : ' ';
  char low = label[slash - 1];
  if (!(high == ' ' || high == '0' || high == '1') || !is_digit(low) ||
      !is_digit(label[slash + 1]) || !is_digit(label[slash + 2])) {
    return std::nullopt;
  }
  int month = (high == '1' ? 10 : 0) + (low - '0');
  if (month < 1 || month > 12) {
    return std::nullopt;
  }
  int year = two_digits(label[slash + 1], label[slash + 2]);
  year += year < 50 ? 2000 : 1900;
  // "11/92" gives 1992 * 12 + 10 = 23914.
  return year * 12 + month - 1;
}

std::string iso_month(month_number month) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", month / 12, month % 12 + 1);
  return text;
}

std::optional<month_number> month_of_iso_date(std::string_view date) {
  if (date.size() < 7 || date[4] != '-') {
    return std::nullopt;
  }
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!is_digit(date[i])) {
      return std::nullopt;
    }
  }
  int month = two_digits(date[5], date[6]);
  if (month < 1 || month > 12) {
    return std::nullopt;
  }
  return (two_digits(date[0], date[1]) * 100 + two_digits(date[2], date[3])) * 12 + month - 1;
}

axis_scale axis_for(double largest, bool whole) {
  // Four or five ticks above the base line read best; fewer for a small
  // count, whose steps stay whole.
  constexpr int k_most_steps = 5;
  axis_scale scale;
  if (!(largest > 0.0) || !std::isfinite(largest)) {
    return scale;
  }
  // For 1234 the power is 100: steps of 100 and 200 reach only 500 and 1000, while 250 reaches
  // 1250, so the axis gets five steps of 250.
  double power = std::pow(10.0, std::floor(std::log10(largest / k_most_steps)));
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0}) {
    double step = factor * power;
    // A largest count of 3 has a power of 0.1; the steps below 1 are passed over until 10 * 0.1 =
    // 1, which gives three steps.
    if (whole && (step < 1.0 || std::fmod(step, 1.0) != 0.0)) {
      continue;
    }
    if (step * k_most_steps >= largest) {
      scale.step = step;
      // The small deduction keeps a quotient that rounding left just above a whole number from
      // adding an empty step.
      scale.steps = static_cast<int>(std::ceil(largest / step - 1e-9));
      scale.steps = std::max(scale.steps, 1);
      return scale;
    }
  }
  scale.step = 10.0 * power;
  scale.steps = static_cast<int>(std::ceil(largest / scale.step - 1e-9));
  return scale;
}

std::string axis_label(double value, const axis_scale& scale) {
  if (value == 0.0) {
    return "0";
  }
  double top = scale.top();
  double unit = 1.0;
  const char* suffix = "";
  if (top >= 1e9) {
    unit = 1e9;
    suffix = "B";
  } else if (top >= 1e6) {
    unit = 1e6;
    suffix = "M";
  } else if (top >= 1e4) {
    unit = 1e3;
    suffix = "k";
  }
  double step = scale.step / unit;
  int decimals = 0;
  // Counts the decimals the step needs in its unit: 2500 on an axis to 12500 is 2.5k, so the
  // labels read 2.5k, 5.0k and on to 12.5k.
  while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                   std::round(step * std::pow(10.0, decimals))) > 1e-6) {
    ++decimals;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value / unit);
  return grouped(text) + suffix;
}

}  // namespace tolb

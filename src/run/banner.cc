// SPDX-License-Identifier: MIT
#include "run/banner.h"

#include <string>

#include "run/messages.h"

namespace tolb {
namespace {

constexpr std::string_view k_version = "2.21";
constexpr std::string_view k_notice = "(c) 2026 The Tolb authors - MIT License";

// The frame of the usage screen in UTF-8 box drawing.
std::string frame_line(std::string_view left, std::string_view right) {
  std::string line(left);
  for (int i = 0; i < 58; ++i) {
    line += "\u2550";
  }
  line += right;
  line += "\r\n";
  return line;
}

// The banner's two lines: the name and version with the title in high
// intensity, then the maker's notice; `lead` comes before the first line and
// `between` ends it.
void show_banner_lines(run_console& console, const char* lead, const char* between) {
  console_port& screen = console.screen;
  console_print(console, "%s%s%s%s", lead, k_program_name.data(), "   ver ", k_version.data());
  screen.set_high_intensity(true);
  console_print(console, "       << QVAT %s", "Electronic Payments Report >>");
  screen.set_high_intensity(false);
  console_print(console, "%s%s\r\n", between, k_notice.data());
}

}  // namespace

void show_banner(run_console& console) {
  show_banner_lines(console, "\r\n", "\r\n\r");
}

void show_version(run_console& console) {
  // No blank line first, so that the first line of the output names the
  // version.
  show_banner_lines(console, "", "\r\n");
}

void show_usage(run_console& console) {
  show_banner(console);
  std::string screen;
  screen += frame_line("\u2552", "\u2555");
  screen += "\u2502 USAGE:  Tolb <Quicken Export File> [<Output File>] [/x]  \u2502\r\n";
  screen += frame_line("\u2558", "\u255b");
  screen +=
      "Quicken users who also use CheckFree can create a detailed report profiling\r\n"
      "all their electronic payments. Program reads any easily created Quicken 'QIF'\r\n"
      "export file. Displays xmit confirmation numbers, dates, lead-times, and stop\r\n"
      "payment data. Monthly subtotals with estimated fees, per E-PMT costs, and\r\n"
      "payees are provided. Report displays a master payee listing with activity of\r\n"
      "each shown. Concludes with usage information. Quicken Files are not altered.\r\n";
  screen += std::string(50, ' ') + "\r\n";
  screen += "Option:      /x = Adjusts report for CheckFree 'Extra' users." + std::string(10, ' ') +
            "\r\n";
  screen += "             --csv FILE = Also writes the payments to FILE as CSV.\r\n";
  screen += "             --html FILE = Also writes the report to FILE as a web page.\r\n";
  screen += "             --mark WORD = Also counts WORD in check numbers as an E-PMT.\r\n";
  screen += "\r\n";
  auto padded = [](std::string text) {
    text.resize(70, ' ');
    return text + "\r\n";
  };
  screen += padded("Examples:    Tolb  export1.fil /x");
  screen += padded("");
  screen += padded("             Tolb  export2.fil  myfile.txt");
  screen += padded("");
  console.screen.write(screen);
}

}  // namespace tolb

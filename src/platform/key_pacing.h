// SPDX-License-Identifier: MIT
// How often a keyboard looks at a terminal, console or pipe for a key. The
// test is made once per export line, so only one test in many reads the
// clock, and the device itself is looked at only after a short pause: system
// calls stay far below the line count, while a key is still seen within
// milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolb {

class key_pacing {
 public:
  // Counts one test; true when it may look at the device.
  bool look_due() {
    if (m_tests++ % k_tests_per_clock_read != 0) {
      return false;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - m_last_look < k_look_pause) {
      return false;
    }
    m_last_look = now;
    return true;
  }

  // How many further tests can only say no, counted as made: none while a
  // key or a stop signal waits, or while keys come from a file (it is read at
  // every test, so that its keys come one per line); a long stretch once the
  // input has ended; otherwise the tests before the next one that reads the
  // clock.
  std::uint32_t quiet_lines(bool key_or_stop_waiting, bool input_ended, bool from_file) {
    if (key_or_stop_waiting) {
      return 0;
    }
    if (input_ended) {
      return k_quiet_lines_after_end;
    }
    if (from_file) {
      return 0;
    }
    return skip_to_next_look();
  }

 private:
  // Once the input has ended no key can come; only a stop signal still needs
  // the test, and this many lines pass in a few microseconds.
  static constexpr std::uint32_t k_quiet_lines_after_end = 1024;
  static constexpr std::uint32_t k_tests_per_clock_read = 64;
  static constexpr auto k_look_pause = std::chrono::milliseconds(4);

  std::uint32_t skip_to_next_look() {
    std::uint32_t skipped =
        (k_tests_per_clock_read - m_tests % k_tests_per_clock_read) % k_tests_per_clock_read;
    m_tests += skipped;
    return skipped;
  }

  std::uint32_t m_tests = 0;
  std::chrono::steady_clock::time_point m_last_look{};
};

}  // namespace tolb

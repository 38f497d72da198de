// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix_parts.h"

namespace tolb::posix {
namespace {
constexpr std::string_view k_bold = "\x1b[1m";
constexpr std::string_view k_normal = "\x1b[22m";
constexpr std::string_view k_save_cursor =
    "\x1b"
    "7";
constexpr std::string_view k_restore_and_clear =
    "\x1b"
    "8\x1b[K";
}  // namespace

posix_console::posix_console() : m_terminal(isatty(STDOUT_FILENO) == 1) {}

void posix_console::write(std::string_view text) {
  // A console that has gone away never stops the run.
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void posix_console::set_high_intensity(bool on) {
  if (m_terminal) {
    write(on ? k_bold : k_normal);
  }
}

void posix_console::save_progress_position() {
  if (m_terminal) {
    write(k_save_cursor);
  }
}

void posix_console::show_progress_figure(std::string_view figure) {
  if (m_terminal) {
    write(std::string(k_restore_and_clear) + std::string(figure));
  }
}

void posix_console::show_end_mark(std::string_view mark) {
  if (m_terminal) {
    write(std::string(k_restore_and_clear) + std::string(mark));
  } else {
    write(mark);
  }
}

}  // namespace tolb::posix

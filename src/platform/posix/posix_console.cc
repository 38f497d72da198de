// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix_parts.h"
#include "posix_terminal.h"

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

void posix_console::begin_progress_line(std::string_view lead) {
  if (!m_terminal) {
    write(lead);
    return;
  }
  write(std::string(lead) + std::string(k_save_cursor));
  m_lead = lead;
  m_line_open = true;
  m_figure.forget();
  // A return to the foreground before the line was begun has not moved it.
  take_return_to_foreground();
}

void posix_console::take_position_again_if_moved() {
  if (!m_line_open || !take_return_to_foreground()) {
    return;
  }
  // The saved position is where the line stood before the shell wrote its
  // lines ("Stopped", the prompt, "fg"): the figure, and the closing lines
  // after the end mark, would go over them.
  write(m_lead + std::string(k_save_cursor));
  m_figure.forget();
}

void posix_console::show_progress_figure(std::string_view figure) {
  if (!m_terminal) {
    return;
  }
  take_position_again_if_moved();
  if (m_figure.change_to(figure)) {
    write(std::string(k_restore_and_clear) + std::string(figure));
  }
}

void posix_console::show_end_mark(std::string_view mark) {
  if (!m_terminal) {
    write(mark);
    return;
  }
  take_position_again_if_moved();
  write(std::string(k_restore_and_clear) + std::string(mark));
  m_line_open = false;
}

}  // namespace tolb::posix

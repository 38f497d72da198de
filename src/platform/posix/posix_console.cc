// SPDX-License-Identifier: MIT
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"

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

// The columns the text takes on a terminal: a byte that continues a UTF-8
// character takes none.
std::size_t text_columns(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) {
    columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return columns;
}

// The width of the terminal on standard output; 0 when it is not known.
std::size_t output_columns() {
  struct winsize size = {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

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
  m_lead = lead;
  if (!m_terminal) {
    write(lead);
    return;
  }
  m_line_open = true;
  // A return to the foreground before the line was begun has not moved it.
  take_return_to_foreground();
  if (!output_in_foreground()) {
    // The screen is the shell's: the lead goes where its text goes, and the
    // position is taken once the process is back in the foreground.
    write(lead);
    m_left_behind = true;
    return;
  }
  m_left_behind = false;
  take_position();
}

void posix_console::take_position() {
  std::string text = m_lead;
  // "(100%)" and "-Done!": a figure that reached the right margin would
  // wrap, and each later one would write a line further down.
  constexpr std::size_t k_widest_figure = 6;
  std::size_t columns = output_columns();
  std::size_t used = text_columns(text.substr(text.rfind('\n') + 1));
  if (columns > 0 && used > 0 && used % columns == 0) {
    used = columns;  // the lead ends at the margin
  } else if (columns > 0) {
    used %= columns;
  }
  if (columns > 0 && used + k_widest_figure > columns) {
    text += "\r\n";
  }
  write(text + std::string(k_save_cursor));
  m_figure.forget();
}

bool posix_console::position_moved() {
  bool returned = take_return_to_foreground();
  return returned || m_left_behind;
}

void posix_console::show_progress_figure(std::string_view figure) {
  if (!m_terminal || !m_line_open) {
    return;
  }
  bool returned = take_return_to_foreground();
  // Asked about the foreground only when something would be written.
  if (!m_figure.change_to(figure) && !returned && !m_left_behind) {
    return;
  }
  if (!output_in_foreground()) {
    // A job in the background leaves the screen alone.
    m_left_behind = true;
    return;
  }
  if (returned || m_left_behind) {
    // The saved position is where the line stood before the shell wrote
    // its lines ("Stopped", the prompt, "fg"): the figure, and the closing
    // lines after the end text, would go over them.
    m_left_behind = false;
    take_position();
    m_figure.change_to(figure);
  }
  write(std::string(k_restore_and_clear) + std::string(figure));
}

void posix_console::show_end_text(std::string_view text) {
  if (!m_terminal) {
    write(text);
    return;
  }
  m_line_open = false;
  bool moved = position_moved();
  if (!output_in_foreground()) {
    // The closing lines of a job in the background go where the shell's
    // text goes, the line written anew for them, and nothing moves the
    // cursor.
    write(m_lead + std::string(text));
    return;
  }
  if (moved) {
    m_left_behind = false;
    take_position();
  }
  write(std::string(k_restore_and_clear) + std::string(text));
}

}  // namespace tolb::posix

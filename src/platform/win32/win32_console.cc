// SPDX-License-Identifier: MIT
#include <algorithm>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {
// The code page of the DOS console the frame of the usage screen was drawn
// for.
constexpr UINT k_cp437 = 437;
}  // namespace

win32_console::win32_console() : m_handle(GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Redirected output (a file, a pipe) is no console: it gets plain bytes.
  m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE &&
              GetConsoleMode(m_handle, &mode) && GetConsoleScreenBufferInfo(m_handle, &info);
  if (!m_console) {
    return;
  }
  m_start_attribute = info.wAttributes;
  m_start_code_page = GetConsoleOutputCP();
  // A console on code page 437 shows the frame's own bytes; any other is
  // switched to UTF-8, in which the core writes the frame, for the run.
  m_cp437 = m_start_code_page == k_cp437;
  if (!m_cp437 && m_start_code_page != CP_UTF8) {
    SetConsoleOutputCP(CP_UTF8);
  }
}

win32_console::~win32_console() {
  if (m_console && !m_cp437 && m_start_code_page != CP_UTF8 && m_start_code_page != 0) {
    SetConsoleOutputCP(m_start_code_page);
  }
}

void win32_console::write_bytes(std::string_view bytes) {
  // A console that has gone away never stops the run.
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
    DWORD written = 0;
    BOOL ok = m_console ? WriteConsoleA(m_handle, bytes.data(), chunk, &written, nullptr)
                        : WriteFile(m_handle, bytes.data(), chunk, &written, nullptr);
    if (!ok || written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

void win32_console::write(std::string_view text) {
  if (m_console && m_cp437) {
    write_bytes(frame_to_cp437(text));
  } else {
    write_bytes(text);
  }
}

void win32_console::set_high_intensity(bool on) {
  if (m_console) {
    // The colours in effect at start stay; only the intensity bit changes.
    SetConsoleTextAttribute(
        m_handle,
        on ? static_cast<WORD>(m_start_attribute | FOREGROUND_INTENSITY) : m_start_attribute);
  }
}

void win32_console::begin_progress_line(std::string_view lead) {
  write(lead);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (m_console && GetConsoleScreenBufferInfo(m_handle, &info)) {
    m_progress = info.dwCursorPosition;
    m_figure.forget();
  }
}

void win32_console::rewrite_at_progress(std::string_view text) {
  // The new text goes over the old first and only what is left right of it
  // is cleared then: a console that passes every call on to a terminal
  // (Wine's, in a terminal window) would otherwise show the line without a
  // figure between the clearing and the writing, most of the time.
  if (!SetConsoleCursorPosition(m_handle, m_progress)) {
    return;
  }
  write(text);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(m_handle, &info)) {
    return;
  }
  // Cleared in the attribute in effect, to the end of the line; the cursor
  // stays behind the text.
  COORD from = info.dwCursorPosition;
  DWORD rest = info.dwSize.X > from.X ? static_cast<DWORD>(info.dwSize.X - from.X) : 0;
  if (rest > 0) {
    DWORD done = 0;
    FillConsoleOutputCharacterA(m_handle, ' ', rest, from, &done);
    FillConsoleOutputAttribute(m_handle, info.wAttributes, rest, from, &done);
  }
}

void win32_console::show_progress_figure(std::string_view figure) {
  if (m_console && m_figure.change_to(figure)) {
    rewrite_at_progress(figure);
  }
}

void win32_console::show_end_text(std::string_view text) {
  if (m_console) {
    rewrite_at_progress(text);
  } else {
    write(text);
  }
}

}  // namespace tolb::win32

// SPDX-License-Identifier: MIT
#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/win32/win32_parts.h"

namespace tolb::win32 {
namespace {

constexpr DWORD k_read_size = 4096;

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<int> console_key(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) {
    return std::nullopt;  // a key counts once, when it goes down
  }
  // Windows gives ESC with its character, Wine's console on a terminal
  // without it (its character field is 0, as for an arrow); the key code is
  // the same on both.
  if (key.wVirtualKeyCode == VK_ESCAPE || key.uChar.UnicodeChar == k_escape) {
    return k_escape;
  }
  if (key.uChar.UnicodeChar != 0) {
    return static_cast<int>(key.uChar.UnicodeChar);
  }
  if (key.wVirtualKeyCode == 0 || is_modifier(key.wVirtualKeyCode)) {
    return std::nullopt;  // Shift, Ctrl and the like alone are no key
  }
  return k_extended_key;
}

// A pipe cannot be asked how much it holds everywhere (Wine's pipes to POSIX
// processes refuse PeekNamedPipe), nor waited on together with the stop
// event; so a thread of its own reads it and hands the bytes over. The
// thread may outlive the keyboard, blocked in a read, so it shares this
// with it.
struct win32_keyboard::pipe_reader {
  std::mutex lock;
  std::deque<int> bytes;
  bool ended = false;
  // Set while bytes wait or the end has come.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  static void run(std::shared_ptr<pipe_reader> reader, HANDLE pipe) {
    char buffer[k_read_size];
    for (;;) {
      DWORD got = 0;
      bool ok = ReadFile(pipe, buffer, k_read_size, &got, nullptr) && got > 0;
      std::lock_guard<std::mutex> guard(reader->lock);
      if (!ok) {
        reader->ended = true;  // the writer has gone or a read error
        SetEvent(reader->ready);
        return;
      }
      for (DWORD i = 0; i < got; ++i) {
        reader->bytes.push_back(static_cast<unsigned char>(buffer[i]));
      }
      SetEvent(reader->ready);
    }
  }
};

win32_keyboard::win32_keyboard() : m_handle(GetStdHandle(STD_INPUT_HANDLE)) {
  if (m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE) {
    m_ended = true;  // closed: no key ever
    return;
  }
  // Console calls fail on anything else, so the mode decides first.
  if (GetConsoleMode(m_handle, &m_start_mode)) {
    m_source = source::console;
    // Keys one by one, without echo; processed input stays on so that
    // Ctrl-C reaches the stop handler rather than the key queue. Mouse and
    // window events are not wanted.
    DWORD mode = m_start_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                    ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
    SetConsoleMode(m_handle, mode | ENABLE_PROCESSED_INPUT);
    return;
  }
  switch (GetFileType(m_handle)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:  // the NUL device: its end comes at the first read
      m_source = source::file;
      break;
    case FILE_TYPE_PIPE:
      m_source = source::pipe;
      m_pipe = std::make_shared<pipe_reader>();
      std::thread(pipe_reader::run, m_pipe, m_handle).detach();
      break;
    default:
      m_ended = true;
      break;
  }
}

win32_keyboard::~win32_keyboard() {
  if (m_source == source::console) {
    SetConsoleMode(m_handle, m_start_mode);
  }
}

int win32_keyboard::stop_signal() {
  return pending_stop_signal();
}

bool win32_keyboard::look_console(DWORD timeout_ms) {
  HANDLE waits[] = {m_handle, stop_event()};
  DWORD count = waits[1] != nullptr ? 2 : 1;
  std::size_t before = m_keys.size();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (WaitForMultipleObjects(count, waits, FALSE, timeout_ms) != WAIT_OBJECT_0) {
      return m_keys.size() > before;  // nothing yet, a stop request, or a failure
    }
    // The handle is signalled for any event; only key presses count, and
    // ReadConsoleInput would wait if the events were gone meanwhile.
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(m_handle, &pending)) {
      m_ended = true;
      return m_keys.size() > before;
    }
    if (pending > 0) {
      INPUT_RECORD records[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(m_handle, records, std::min<DWORD>(pending, 64), &got)) {
        m_ended = true;
        return m_keys.size() > before;
      }
      for (DWORD i = 0; i < got; ++i) {
        // Wine's console on a terminal reads the terminal's sequences
        // itself: an arrow comes as one event. A sequence that the terminal
        // wrote in two parts comes as ESC and characters, for every program
        // on that console alike.
        if (records[i].EventType != KEY_EVENT) {
          continue;  // focus, menu and the like
        }
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        std::optional<int> value = console_key(key);
        if (!value) {
          continue;
        }
        for (WORD repeat = 0; repeat < std::max<WORD>(key.wRepeatCount, 1); ++repeat) {
          m_keys.push_back(*value);
        }
      }
    }
    if (m_keys.size() > before || timeout_ms == 0) {
      return m_keys.size() > before;
    }
    if (timeout_ms != INFINITE) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (waited.count() >= timeout_ms) {
        return false;
      }
    }
  }
}

bool win32_keyboard::look_pipe(DWORD timeout_ms) {
  HANDLE waits[] = {m_pipe->ready, stop_event()};
  DWORD count = waits[1] != nullptr ? 2 : 1;
  if (WaitForMultipleObjects(count, waits, FALSE, timeout_ms) != WAIT_OBJECT_0) {
    return false;  // nothing yet, or a stop request
  }
  std::lock_guard<std::mutex> guard(m_pipe->lock);
  bool arrived = !m_pipe->bytes.empty();
  m_keys.insert(m_keys.end(), m_pipe->bytes.begin(), m_pipe->bytes.end());
  m_pipe->bytes.clear();
  if (m_pipe->ended) {
    m_ended = true;  // no key ever again, once these are taken
  } else {
    ResetEvent(m_pipe->ready);
  }
  return arrived;
}

bool win32_keyboard::look_file() {
  char bytes[k_read_size];
  DWORD got = 0;
  if (!ReadFile(m_handle, bytes, k_read_size, &got, nullptr) || got == 0) {
    m_ended = true;  // end of input or a read error: no key ever again
    return false;
  }
  for (DWORD i = 0; i < got; ++i) {
    m_keys.push_back(static_cast<unsigned char>(bytes[i]));
  }
  return true;
}

bool win32_keyboard::look(DWORD timeout_ms) {
  if (m_ended) {
    return false;
  }
  switch (m_source) {
    case source::console:
      return look_console(timeout_ms);
    case source::pipe:
      return look_pipe(timeout_ms);
    case source::file:
      return look_file();
    case source::none:
      break;
  }
  return false;
}

bool win32_keyboard::key_pressed() {
  if (pending_stop_signal() != 0 || !m_keys.empty()) {
    return true;
  }
  if (m_ended) {
    return false;
  }
  // Keys from a file never make anyone wait: each test may read at once.
  if (m_source != source::file && !m_pacing.look_due()) {
    return false;
  }
  return look(0);
}

std::uint32_t win32_keyboard::quiet_lines() {
  return m_pacing.quiet_lines(!m_keys.empty() || pending_stop_signal() != 0, m_ended,
                              m_source == source::file);
}

int win32_keyboard::read_key() {
  if (m_keys.empty()) {
    return 0;
  }
  int key = m_keys.front();
  m_keys.pop_front();
  return key;
}

std::optional<int> win32_keyboard::wait_key() {
  while (pending_stop_signal() == 0) {
    if (!m_keys.empty()) {
      return read_key();
    }
    if (m_ended) {
      return std::nullopt;
    }
    look(INFINITE);
  }
  return std::nullopt;
}

}  // namespace tolb::win32

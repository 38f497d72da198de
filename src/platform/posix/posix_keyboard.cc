// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"

namespace tolb::posix {
namespace {

// An ESC that no byte follows within this time is the ESC key.
constexpr int k_escape_wait_ms = 50;

}  // namespace

posix_keyboard::posix_keyboard() {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0) {
    m_ended = true;  // closed: no key ever
  } else if (input_is_terminal()) {
    m_source = source::terminal;
  } else if (S_ISREG(info.st_mode)) {
    m_source = source::file;
  } else {
    m_source = source::stream;
  }
}

int posix_keyboard::stop_signal() {
  return pending_stop_signal();
}

bool posix_keyboard::fill(int timeout_ms) {
  if (m_ended) {
    return false;
  }
  if (m_source == source::terminal) {
    // A process in the background never reads the terminal (it would be
    // stopped, or with SIGTTIN ignored get EIO) and sees no key.
    if (!terminal_in_foreground()) {
      return false;
    }
    follow_foreground();
  }
  if (m_source != source::file) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeout_ms) <= 0) {
      return false;  // nothing yet, or a signal came
    }
  }
  ssize_t got = ::read(STDIN_FILENO, m_bytes, sizeof m_bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
    return false;
  }
  if (got < 0 && errno == EIO && m_source == source::terminal && !terminal_in_foreground()) {
    return false;  // put in the background between the test and the read
  }
  if (got <= 0) {
    m_ended = true;  // end of input or a read error: no key ever again
    return false;
  }
  m_next = 0;
  m_size = static_cast<std::size_t>(got);
  return true;
}

bool posix_keyboard::key_pressed() {
  if (pending_stop_signal() != 0 || has_byte()) {
    return true;
  }
  if (m_ended) {
    return false;
  }
  // Keys from a file never make anyone wait: each test may read at once, and
  // one read holds the keys of thousands of tests.
  if (m_source != source::file && !m_pacing.look_due()) {
    return false;
  }
  return fill(0);
}

std::uint32_t posix_keyboard::quiet_lines() {
  return m_pacing.quiet_lines(has_byte() || pending_stop_signal() != 0, m_ended,
                              m_source == source::file);
}

bool posix_keyboard::byte_within(int timeout_ms) {
  return has_byte() || fill(timeout_ms);
}

void posix_keyboard::skip_escape_sequence(int introducer) {
  if (introducer == 'O') {
    // SS3: one final byte (F1 to F4, keypad keys, arrows in application mode).
    if (byte_within(k_escape_wait_ms)) {
      take_byte();
    }
    return;
  }
  // CSI: parameter and intermediate bytes up to a final byte.
  while (byte_within(k_escape_wait_ms)) {
    int c = take_byte();
    if (c >= 0x40 && c <= 0x7e) {
      return;
    }
  }
}

int posix_keyboard::take_key() {
  int key = take_byte();
  // Only a terminal sends keys as sequences; from a file or a pipe every byte
  // is a key of its own.
  if (key != k_escape || m_source != source::terminal) {
    return key;
  }
  if (byte_within(k_escape_wait_ms)) {
    int next = peek_byte();
    if (next == '[' || next == 'O') {
      take_byte();
      skip_escape_sequence(next);
      return k_sequence_key;
    }
  }
  return k_escape;
}

int posix_keyboard::read_key() {
  return has_byte() ? take_key() : 0;
}

bool posix_keyboard::wait_for_input() {
  struct pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_descriptor(), POLLIN, 0}};
  int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
  drain_wake_descriptor();
  return ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::optional<int> posix_keyboard::wait_key() {
  while (pending_stop_signal() == 0) {
    if (has_byte()) {
      return take_key();
    }
    // In the background no key can come (and none is read); so is it once
    // the input has ended.
    if (m_ended || (m_source == source::terminal && !terminal_in_foreground())) {
      return std::nullopt;
    }
    // A signal wakes the wait through the wake descriptor, even one that
    // came just before poll began.
    if (m_source == source::file || wait_for_input()) {
      fill(0);
    }
  }
  return std::nullopt;
}

}  // namespace tolb::posix

// SPDX-License-Identifier: MIT
// The POSIX console on a pseudo-terminal and on a pipe: the bytes of the
// progress line, the figure written only when it changes, and the line
// written anew once the process is back in the foreground.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"

namespace tolb::posix {
namespace {

constexpr std::string_view k_end = "#end";

// Puts a descriptor on standard output for the life of the object.
class stdout_to {
 public:
  explicit stdout_to(int fd) : m_saved(dup(STDOUT_FILENO)) { dup2(fd, STDOUT_FILENO); }
  ~stdout_to() {
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
  }
  stdout_to(const stdout_to&) = delete;
  stdout_to& operator=(const stdout_to&) = delete;

 private:
  int m_saved;
};

// A pseudo-terminal that passes bytes through unchanged (no CR added to LF).
struct pty {
  int master = -1;
  int slave = -1;

  pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~pty() {
    close(slave);
    close(master);
  }
  pty(const pty&) = delete;
  pty& operator=(const pty&) = delete;
};

// What reached `fd` up to the k_end written after the console's text.
std::string read_to_end(int fd) {
  std::string got;
  while (got.size() < k_end.size() || got.compare(got.size() - k_end.size(), k_end.size(), k_end)) {
    struct pollfd ready = {fd, POLLIN, 0};
    // A guard against waiting for ever, never a measure of the test.
    if (poll(&ready, 1, 10000) <= 0) {
      break;
    }
    char bytes[4096];
    ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) {
      break;
    }
    got.append(bytes, static_cast<std::size_t>(n));
  }
  return got.substr(0, got.size() >= k_end.size() ? got.size() - k_end.size() : 0);
}

// A scan's progress line: the figure of every 50th record, repeats included.
void draw_scan(posix_console& console) {
  console.begin_progress_line("\r\nProcessing A.QIF ");
  for (const char* figure : {"( 0%)", "( 0%)", "( 1%)", "( 1%)", "( 1%)", "(99%)", "(100%)"}) {
    console.show_progress_figure(figure);
  }
  console.show_end_text("-Done!");
  console.write(k_end);
}

TEST(posix_console, a_figure_is_written_only_when_it_changes) {
  pty terminal;
  {
    stdout_to output(terminal.slave);
    posix_console console;
    draw_scan(console);
  }
  EXPECT_EQ(read_to_end(terminal.master),
            "\r\nProcessing A.QIF \x1b"
            "7"
            "\x1b"
            "8\x1b[K( 0%)"
            "\x1b"
            "8\x1b[K( 1%)"
            "\x1b"
            "8\x1b[K(99%)"
            "\x1b"
            "8\x1b[K(100%)"
            "\x1b"
            "8\x1b[K-Done!");
}

TEST(posix_console, off_a_terminal_only_the_line_and_its_end_text_are_written) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    stdout_to output(ends[1]);
    posix_console console;
    draw_scan(console);
  }
  close(ends[1]);
  EXPECT_EQ(read_to_end(ends[0]), "\r\nProcessing A.QIF -Done!");
  close(ends[0]);
}

// Signals and the controlling terminal are process-wide, so this runs in a
// child process, in a session of its own whose terminal is the pty.
TEST(posix_console_signals, the_line_is_written_anew_after_a_continue_in_the_foreground) {
  EXPECT_EXIT(
      {
        pty terminal;
        bool own_terminal = setsid() >= 0 && ioctl(terminal.slave, TIOCSCTTY, 0) == 0;
        install_signal_handlers();
        std::string got;
        {
          stdout_to output(terminal.slave);
          posix_console console;
          console.begin_progress_line("\r\nProcessing A.QIF ");
          console.show_progress_figure("(40%)");
          // As after Ctrl-Z and "fg": the shell's lines stand below the old
          // position now.
          raise(SIGCONT);
          console.show_progress_figure("(40%)");
          console.show_progress_figure("(41%)");
          console.show_end_text("-Done!");
          console.write(k_end);
        }
        got = read_to_end(terminal.master);
        const std::string want =
            "\r\nProcessing A.QIF \x1b"
            "7"
            "\x1b"
            "8\x1b[K(40%)"
            "\r\nProcessing A.QIF \x1b"
            "7"
            "\x1b"
            "8\x1b[K(40%)"
            "\x1b"
            "8\x1b[K(41%)"
            "\x1b"
            "8\x1b[K-Done!";
        if (!own_terminal || got != want) {
          std::fprintf(stderr, "terminal of its own: %d; got %zu bytes\n", own_terminal ? 1 : 0,
                       got.size());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolb::posix

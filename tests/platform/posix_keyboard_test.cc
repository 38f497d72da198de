// SPDX-License-Identifier: MIT
// The POSIX keyboard over standard input that is not a terminal (a file, a
// pipe, /dev/null), and the stop signals. The terminal itself is driven by
// the tmux runs in tests/terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/posix_parts.h"
#include "platform/posix/posix_terminal.h"

namespace tolb::posix {
namespace {

constexpr int k_escape = 27;

// Puts a descriptor on standard input for the life of the object.
class stdin_from {
 public:
  explicit stdin_from(int fd) : m_saved(dup(STDIN_FILENO)) {
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  ~stdin_from() {
    dup2(m_saved, STDIN_FILENO);
    close(m_saved);
  }
  stdin_from(const stdin_from&) = delete;
  stdin_from& operator=(const stdin_from&) = delete;

 private:
  int m_saved;
};

int file_holding(const std::string& bytes) {
  char path[] = "/tmp/tolb-keys-XXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// The read end of a pipe holding the bytes; the write end stays open when
// `keep_open` is given, so the input has not ended.
int pipe_holding(const std::string& bytes, int* keep_open = nullptr) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (keep_open != nullptr) {
    *keep_open = ends[1];
  } else {
    close(ends[1]);
  }
  return ends[0];
}

// The keys the scanner would take over `tests` key tests, one at most per
// test.
std::vector<int> keys_over(posix_keyboard& keyboard, int tests) {
  std::vector<int> keys;
  for (int i = 0; i < tests; ++i) {
    if (keyboard.key_pressed()) {
      keys.push_back(keyboard.read_key());
    }
  }
  return keys;
}

// The keys the scanner takes over `lines` lines, with the line of each:
// after a test that finds nothing it reads quiet_lines() more lines untested.
std::vector<std::pair<int, int>> keys_by_line(posix_keyboard& keyboard, int lines) {
  std::vector<std::pair<int, int>> keys;
  std::uint32_t quiet = 0;
  for (int line = 1; line <= lines; ++line) {
    if (quiet > 0) {
      --quiet;
    } else if (keyboard.key_pressed()) {
      keys.emplace_back(line, keyboard.read_key());
    } else {
      quiet = keyboard.quiet_lines();
    }
  }
  return keys;
}

TEST(posix_keyboard, lines_left_untested_never_hold_back_a_key) {
  struct case_ {
    const char* name;
    int (*open_input)();
    std::vector<std::pair<int, int>> want;
  };
  const case_ cases[] = {
      // From a file the keys come at the first lines, one each, exactly as
      // when every line is tested.
      {"file", [] { return file_holding("ab\x1b"); }, {{1, 'a'}, {2, 'b'}, {3, k_escape}}},
      {"file, one key", [] { return file_holding("q"); }, {{1, 'q'}}},
      // A pipe is read at its first test; what it held then follows at once.
      {"pipe, writer gone", [] { return pipe_holding("xy"); }, {{1, 'x'}, {2, 'y'}}},
      {"/dev/null", [] { return open("/dev/null", O_RDONLY); }, {}},
      {"empty file", [] { return file_holding(""); }, {}},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    stdin_from input(c.open_input());
    posix_keyboard keyboard;
    EXPECT_EQ(keys_by_line(keyboard, 5000), c.want);
  }
}

TEST(posix_keyboard, a_stop_signal_is_noticed_within_the_quiet_lines) {
  stdin_from input(open("/dev/null", O_RDONLY));
  posix_keyboard keyboard;
  EXPECT_FALSE(keyboard.key_pressed());
  std::uint32_t quiet = keyboard.quiet_lines();
  // Ended input leaves lines untested, but few enough that a signal waits
  // only microseconds.
  EXPECT_GT(quiet, 0u);
  EXPECT_LE(quiet, 4096u);
}

TEST(posix_keyboard, keys_from_a_file_come_one_per_test_in_order) {
  stdin_from input(file_holding("ab\x1b[Ax"));
  posix_keyboard keyboard;
  // Each test takes exactly the next byte; off a terminal "ESC [" is two
  // keys, the first of them ESC.
  for (int want : std::vector<int>{'a', 'b', k_escape, '[', 'A', 'x'}) {
    SCOPED_TRACE(want);
    ASSERT_TRUE(keyboard.key_pressed());
    EXPECT_EQ(keyboard.read_key(), want);
  }
  EXPECT_EQ(keys_over(keyboard, 1000), std::vector<int>{});
}

TEST(posix_keyboard, keys_from_a_pipe_come_in_order_and_end_with_it) {
  stdin_from input(pipe_holding(std::string("q\x1bOP") + '\0' + "z"));
  posix_keyboard keyboard;
  // A pipe is looked at only now and then, so count over many tests and for
  // longer than the pause between looks.
  std::vector<int> keys;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < until) {
    std::vector<int> more = keys_over(keyboard, 1000);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  EXPECT_EQ(keys, (std::vector<int>{'q', k_escape, 'O', 'P', 0, 'z'}));
  EXPECT_EQ(keyboard.wait_key(), std::nullopt);
}

TEST(posix_keyboard, no_key_ever_comes_from_empty_or_closed_input) {
  struct case_ {
    const char* name;
    int (*open_input)();
  };
  const case_ cases[] = {
      {"/dev/null", [] { return open("/dev/null", O_RDONLY); }},
      {"empty file", [] { return file_holding(""); }},
      {"empty pipe, writer gone", [] { return pipe_holding(""); }},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    stdin_from input(c.open_input());
    posix_keyboard keyboard;
    EXPECT_EQ(keys_over(keyboard, 1000), std::vector<int>{});
    // The overwrite question gets no answer instead of waiting for ever.
    EXPECT_EQ(keyboard.wait_key(), std::nullopt);
  }
}

TEST(posix_keyboard, closed_standard_input_gives_no_key) {
  int saved = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  {
    posix_keyboard keyboard;
    EXPECT_FALSE(keyboard.key_pressed());
    EXPECT_EQ(keyboard.wait_key(), std::nullopt);
  }
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST(posix_keyboard, wait_key_takes_the_first_key_of_what_is_waiting) {
  int writer = -1;
  stdin_from input(pipe_holding("yn", &writer));
  posix_keyboard keyboard;
  EXPECT_EQ(keyboard.wait_key(), 'y');
  EXPECT_EQ(keyboard.wait_key(), 'n');
  close(writer);
  EXPECT_EQ(keyboard.wait_key(), std::nullopt);
}

// Signals change process-wide state, so these run in a child process.
TEST(posix_keyboard_signals, a_stop_signal_ends_a_wait_for_a_key) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        int writer = -1;
        stdin_from input(pipe_holding("", &writer));
        posix_keyboard keyboard;
        // Sent from another thread while the wait sleeps: whichever thread
        // takes the signal, the wait must wake.
        std::thread sender([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          kill(getpid(), SIGTERM);
        });
        std::optional<int> key = keyboard.wait_key();
        sender.join();
        bool woke = !key && keyboard.stop_signal() == SIGTERM && keyboard.key_pressed();
        std::optional<int> again = keyboard.wait_key();
        std::_Exit(woke && !again ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(posix_keyboard_signals, signals_ignored_at_start_stay_ignored) {
  EXPECT_EXIT(
      {
        // As under nohup: the hangup must not end the run.
        std::signal(SIGHUP, SIG_IGN);
        install_signal_handlers();
        raise(SIGHUP);
        bool hup_ignored = pending_stop_signal() == 0;
        raise(SIGINT);
        bool int_noted = pending_stop_signal() == SIGINT;
        raise(SIGTERM);
        bool first_kept = pending_stop_signal() == SIGINT;
        std::_Exit(hup_ignored && int_noted && first_kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolb::posix

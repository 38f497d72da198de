// SPDX-License-Identifier: MIT
#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tolb::posix {
namespace {

// Signal handlers can reach only what lives outside any object. Everything
// they call is async-signal-safe (tcgetattr, tcsetattr, tcgetpgrp, write,
// sigaction, sigprocmask, raise).
volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_input_terminal = 0;
// The run wants key mode whenever it holds the foreground.
volatile std::sig_atomic_t g_wanted = 0;
// The terminal holds key mode now, and g_saved_settings is what to give back.
volatile std::sig_atomic_t g_applied = 0;
// The process came back to the foreground of its console since the console
// last asked.
volatile std::sig_atomic_t g_returned = 0;
pid_t g_process_group = 0;
int g_wake[2] = {-1, -1};
// The outputs a stop signal makes non-blocking; -1 in a free place.
constexpr int k_watched_outputs = 8;
volatile std::sig_atomic_t g_outputs[k_watched_outputs] = {-1, -1, -1, -1, -1, -1, -1, -1};
struct termios g_saved_settings;

// The handlers that read or change the terminal state; the main line blocks
// them while it changes that state itself.
sigset_t terminal_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGABRT);
  return set;
}

bool in_foreground() {
  return g_input_terminal != 0 && tcgetpgrp(STDIN_FILENO) == g_process_group;
}

// Takes the settings found now as the ones to give back and sets key mode.
// A process in the background never changes the terminal: with SIGTTOU
// ignored, tcsetattr would succeed there.
void take_key_mode() {
  if (g_wanted == 0 || g_applied != 0 || !in_foreground()) {
    return;
  }
  struct termios found;
  if (tcgetattr(STDIN_FILENO, &found) != 0) {
    return;
  }
  struct termios keys = found;
  // Signals stay on (ISIG), so Ctrl-C and Ctrl-Z keep working.
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  g_saved_settings = found;
  // TCSANOW: only input flags change, and a handler must not wait for output
  // held up by flow control.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) {
    g_applied = 1;
  }
}

void give_back() {
  if (g_applied == 0) {
    return;
  }
  g_applied = 0;
  // Once the shell holds the foreground the terminal is its own again.
  if (in_foreground()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_settings);
  }
}

void wake() {
  if (g_wake[1] >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(g_wake[1], &byte, 1);
  }
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a waiting poll returns, so the wait notices the signal.
  action.sa_flags = 0;
  sigaction(signal_number, &action, nullptr);
}

// A signal that was ignored when the process started stays ignored: "nohup"
// and the background jobs of a shell without job control ask for that.
void take_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction found = {};
  if (sigaction(signal_number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
    return;
  }
  set_handler(signal_number, handler);
}

void on_stop_signal(int signal_number) {
  int saved_errno = errno;
  if (g_stop_signal == 0) {
    g_stop_signal = signal_number;
  }
  // The write this signal interrupts, and every later one, ends instead of
  // waiting for a reader.
  for (volatile std::sig_atomic_t& fd : g_outputs) {
    if (int watched = fd; watched >= 0) {
      fcntl(watched, F_SETFL, fcntl(watched, F_GETFL) | O_NONBLOCK);
    }
  }
  wake();
  errno = saved_errno;
}

// SIGQUIT and SIGABRT end the process at once: give the terminal back, then
// let the default action (a core dump) happen when the handler returns.
void on_fatal_signal(int signal_number) {
  give_back();
  g_wanted = 0;
  set_handler(signal_number, SIG_DFL);
  raise(signal_number);
}

void on_terminal_stop(int signal_number);

void on_continue(int) {
  int saved_errno = errno;
  take_key_mode();
  // Continued in the background ("bg"), the screen is left alone; the return
  // to the foreground is found later by follow_foreground.
  if (tcgetpgrp(STDOUT_FILENO) == g_process_group) {
    g_returned = 1;
  }
  wake();
  errno = saved_errno;
}

void on_terminal_stop(int signal_number) {
  int saved_errno = errno;
  give_back();
  // Stop for real with the default action; the signal is blocked while its
  // handler runs, so let it through.
  set_handler(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  // Continued, or never stopped: the kernel discards a stop signal in an
  // orphaned process group, and then no SIGCONT sets key mode again.
  take_key_mode();
  set_handler(signal_number, on_terminal_stop);
  errno = saved_errno;
}

void open_wake_pipe() {
  if (g_wake[0] >= 0 || pipe(g_wake) != 0) {
    return;
  }
  for (int end : g_wake) {
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    fcntl(end, F_SETFD, FD_CLOEXEC);
  }
}

}  // namespace

void install_signal_handlers() {
  g_input_terminal = isatty(STDIN_FILENO) == 1 ? 1 : 0;
  g_process_group = getpgrp();
  open_wake_pipe();
  take_unless_ignored(SIGINT, on_stop_signal);
  take_unless_ignored(SIGTERM, on_stop_signal);
  take_unless_ignored(SIGHUP, on_stop_signal);
  take_unless_ignored(SIGQUIT, on_fatal_signal);
  set_handler(SIGABRT, on_fatal_signal);
  set_handler(SIGTSTP, on_terminal_stop);
  set_handler(SIGCONT, on_continue);
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGXFSZ, SIG_IGN);
  set_handler(SIGTTOU, SIG_IGN);
  set_handler(SIGTTIN, SIG_IGN);
}

int pending_stop_signal() {
  return g_stop_signal;
}

void watch_output_descriptor(int fd) {
  for (volatile std::sig_atomic_t& place : g_outputs) {
    if (place < 0) {
      place = fd;
      break;
    }
  }
  // A stop that came before is not waited through either.
  if (g_stop_signal != 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

void forget_output_descriptor(int fd) {
  for (volatile std::sig_atomic_t& place : g_outputs) {
    if (place == fd) {
      place = -1;
    }
  }
}

int wake_descriptor() {
  return g_wake[0];
}

void drain_wake_descriptor() {
  if (g_wake[0] < 0) {
    return;
  }
  char bytes[64];
  while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

bool is_own_descriptor_file(dev_t device, ino_t inode) {
  for (int end : g_wake) {
    struct stat info;
    if (end >= 0 && fstat(end, &info) == 0 && info.st_dev == device && info.st_ino == inode) {
      return true;
    }
  }
  return false;
}

bool input_is_terminal() {
  return g_input_terminal != 0;
}

bool terminal_in_foreground() {
  return in_foreground();
}

bool output_in_foreground() {
  pid_t group = tcgetpgrp(STDOUT_FILENO);
  return group < 0 || group == getpgrp();
}

void enter_key_mode() {
  sigset_t block = terminal_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &block, &previous);
  g_wanted = g_input_terminal;
  take_key_mode();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void leave_key_mode() {
  sigset_t block = terminal_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &block, &previous);
  g_wanted = 0;
  give_back();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void follow_foreground() {
  if (g_wanted == 0 || g_applied != 0) {
    return;
  }
  sigset_t block = terminal_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &block, &previous);
  take_key_mode();
  if (g_applied != 0) {
    g_returned = 1;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool take_return_to_foreground() {
  if (g_returned == 0) {
    return false;
  }
  g_returned = 0;
  return true;
}

}  // namespace tolb::posix

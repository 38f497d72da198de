// SPDX-License-Identifier: MIT
#include "posix_terminal.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace tolb::posix {
namespace {

// Signal handlers can reach only what lives outside any object.
volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_key_mode = 0;
struct termios g_saved_settings;
struct termios g_key_settings;

void apply(const struct termios& settings) {
  // A process in the background never changes the terminal.
  if (terminal_in_foreground()) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &settings);
  }
}

void note_stop_signal(int signal_number) {
  if (g_stop_signal == 0) {
    g_stop_signal = signal_number;
  }
}

void on_quit(int signal_number) {
  if (g_key_mode) {
    apply(g_saved_settings);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void on_terminal_stop(int signal_number) {
  if (g_key_mode) {
    apply(g_saved_settings);
  }
  std::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  std::raise(signal_number);
  // Continued: the handler stands again for the next stop.
  struct sigaction again = {};
  again.sa_handler = on_terminal_stop;
  sigemptyset(&again.sa_mask);
  sigaction(signal_number, &again, nullptr);
}

void on_continue(int) {
  if (g_key_mode) {
    apply(g_key_settings);
  }
}

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns to notice it
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  handle(SIGINT, note_stop_signal);
  handle(SIGTERM, note_stop_signal);
  handle(SIGHUP, note_stop_signal);
  handle(SIGQUIT, on_quit);
  handle(SIGTSTP, on_terminal_stop);
  handle(SIGCONT, on_continue);
  handle(SIGPIPE, SIG_IGN);
  handle(SIGTTOU, SIG_IGN);
}

int pending_stop_signal() { return g_stop_signal; }

bool terminal_in_foreground() {
  if (!isatty(STDIN_FILENO)) {
    return false;
  }
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

void enter_key_mode() {
  if (g_key_mode || !terminal_in_foreground()) {
    return;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved_settings) != 0) {
    return;
  }
  g_key_settings = g_saved_settings;
  g_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  g_key_settings.c_cc[VMIN] = 1;
  g_key_settings.c_cc[VTIME] = 0;
  g_key_mode = 1;
  apply(g_key_settings);
}

void leave_key_mode() {
  if (g_key_mode) {
    apply(g_saved_settings);
    g_key_mode = 0;
  }
}

}  // namespace tolb::posix

// SPDX-License-Identifier: MIT
// Terminal modes and signals. The terminal is restored on every way out: the
// normal end, a stop, SIGINT, SIGTERM, SIGHUP, SIGQUIT, and before SIGTSTP
// stops the process (SIGCONT sets the run's mode again).
#pragma once

namespace tolb::posix {

// Installs the handlers: SIGINT, SIGTERM and SIGHUP only note the signal;
// SIGPIPE and SIGTTOU are ignored, so a closed console or a run in the
// background never stops the process.
void install_signal_handlers();
// The first stop signal noted, or 0.
int pending_stop_signal();

// True when standard input is a terminal and this process is in its
// foreground process group.
bool terminal_in_foreground();

// Puts the terminal in non-canonical no-echo mode (signals stay on) when it
// is in the foreground; remembers the settings to give back.
void enter_key_mode();
// Gives the remembered settings back; safe to call more than once.
void leave_key_mode();

}  // namespace tolb::posix

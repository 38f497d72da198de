// SPDX-License-Identifier: MIT
// Terminal modes and signals. While a run lasts, a terminal on standard input
// is in non-canonical no-echo mode whenever this process is in its foreground;
// it is given back on every way out: the normal end, a stop, SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGABRT, and before SIGTSTP stops the process (SIGCONT
// sets the run's mode again, taking the settings found then as the ones to
// give back; a job that a shell brings to the foreground while it runs gets
// no SIGCONT, and the key test takes the mode for it).
#pragma once

#include <sys/types.h>

namespace tolb::posix {

// Installs the handlers: SIGINT, SIGTERM and SIGHUP only note the signal and
// wake a waiting key read (and make the watched outputs non-blocking);
// SIGPIPE, SIGTTOU and SIGTTIN are ignored, so a closed console or a run in
// the background never stops the process, and SIGXFSZ, so a write beyond
// the file-size limit fails as any other.
void install_signal_handlers();
// The first stop signal noted, or 0.
int pending_stop_signal();
// An output that a stop signal makes non-blocking, so that a write held up
// by a reader that stopped reading (a FIFO, a pipe) fails rather than
// waiting through the stop; forgotten again before it is closed.
void watch_output_descriptor(int fd);
void forget_output_descriptor(int fd);
// A descriptor that becomes readable when a stop signal or SIGCONT arrives,
// for waits that must not sleep through them; -1 when there is none.
int wake_descriptor();
// Empties the wake descriptor after a wait returned.
void drain_wake_descriptor();
// True when the file (by device and inode) is one the process opened for
// itself, the wake pipe: such a descriptor is no output of the run.
bool is_own_descriptor_file(dev_t device, ino_t inode);

// True when standard input is a terminal.
bool input_is_terminal();
// True when standard input is a terminal and this process is in its
// foreground process group.
bool terminal_in_foreground();
// True unless standard output is a terminal whose foreground process group
// is another's (the process is a job in the background).
bool output_in_foreground();

// Puts the terminal in non-canonical no-echo mode (signals stay on) when it
// is in the foreground, and keeps doing so after each SIGCONT; remembers the
// settings to give back.
void enter_key_mode();
// Gives the remembered settings back and stops following SIGCONT; safe to
// call more than once.
void leave_key_mode();
// Called by the key test when it finds the process in the foreground: takes
// key mode if the run wants it and the terminal lacks it (the process came
// to the foreground without a SIGCONT). Costs nothing while key mode holds.
void follow_foreground();

// True, once, after the process has come back to the foreground of its
// console (continued there, or found there by follow_foreground): the
// shell's lines have moved the screen since.
bool take_return_to_foreground();

}  // namespace tolb::posix

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs one command as the foreground job of the terminal on standard input,
the way a job-control shell does, and records around it what the terminal
tests check.

Usage: foreground_runner.py COMMAND [ARGUMENT...]

In the current directory it writes "before" and "after" ("stty -g" before
the command starts and after it ended) and then "status" (the exit status,
or 128 + the signal that killed it). The command gets a process group of its
own, whose parent is in another group of the same session, so a stop signal
really stops it (the kernel drops stop signals in an orphaned group). The
runner does not wait for stops, so nothing touches the terminal while the
command is stopped. After writing "status" it stays, keeping the window.
"""

import os
import signal
import subprocess
import sys
import time


def stty():
    return subprocess.run(["stty", "-g"], stdout=subprocess.PIPE,
                          check=True).stdout


def write(name, data):
    with open(name + ".tmp", "wb") as f:
        f.write(data)
    os.rename(name + ".tmp", name)


def main():
    # Taking the foreground back from the finished job is done from the
    # background.
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    write("before", stty())
    tty = sys.stdin.fileno()
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(tty, os.getpid())
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP,
                       signal.SIGTTOU, signal.SIGPIPE):
            signal.signal(number, signal.SIG_DFL)
        os.execv(sys.argv[1], sys.argv[1:])
    try:
        os.setpgid(pid, pid)
        os.tcsetpgrp(tty, pid)
    except OSError:
        pass  # the child has done it already
    _, waited = os.waitpid(pid, 0)
    os.tcsetpgrp(tty, os.getpgrp())
    if os.WIFSIGNALED(waited):
        status = 128 + os.WTERMSIG(waited)
    else:
        status = os.WEXITSTATUS(waited)
    write("after", stty())
    write("status", b"%d\n" % status)
    while True:
        time.sleep(1000)


if __name__ == "__main__":
    main()

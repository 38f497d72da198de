#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real tolb binary in pseudo-terminals driven by tmux: the progress
line, the attributes, the keys, the signals and the terminal settings it
gives back.

Usage: terminal_runs.py PATH_TO_TOLB [CASE_NAME...]

Every case runs in a window of a private tmux server (its own socket, killed
at the end) inside a fresh temporary directory. The runs wait for what the
screen shows, or for the files a run leaves, polling with a deadline; no
fixed sleep stands in for a wait. The big export is generated at test time.
A case that needs the scan still running when a key or signal arrives has
its report written into a FIFO that the case reads (report_valve): the scan
goes on only as far as the case lets it.
"""

import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

WIDTH, HEIGHT = 100, 40
DEADLINE = 60.0  # seconds; generous for sanitizer builds on a busy machine
POLL = 0.02

GOODBYE = "Goodbye from Tolb"
USER_ABORT = "Program terminated by user."
FIGURE = re.compile(r"Processing BIG\.QIF \((?: \d|\d{2,3})%\)$")
QUESTION = "Caution!: File 'Tolb.rpt' already exists. Overwrite (y/n)? "


class failure(Exception):
    pass


# --- exports ---------------------------------------------------------------

def records(count):
    """A bank export body: electronic payments (transmitted and pending),
    cheques and deposits, in the layout the finance program writes."""
    payees = ["POWER CO", "WATER DEPT", "CITY GAS", "PHONE CO", "CABLE TV",
              "HOME INSURANCE", "CAR LOAN", "GARBAGE SVC"]
    out = []
    for n in range(count):
        month = n // 250 % 12 + 1
        day = n // 8 % 28 + 1
        year = 93 + n // 3000 % 7
        date = "%2d/%2d/%02d" % (month, day, year)
        kind = n % 4
        if kind == 0:
            xmit_day = max(1, day - 3)
            out.append("D%s\r\nT-%d.%02d\r\nCX\r\nNE-PMT\r\nP%s\r\n"
                       "A%07d   %d/%02d/%02d\r\nA10 MAIN ST\r\n^\r\n"
                       % (date, 20 + n % 300, n % 100, payees[n % 8],
                          1000000 + n, month, xmit_day, year))
        elif kind == 1:
            out.append("D%s\r\nT-%d.%02d\r\nN>>>>>\r\nP%s\r\n^\r\n"
                       % (date, 10 + n % 90, n % 100, payees[(n + 3) % 8]))
        elif kind == 2:
            out.append("D%s\r\nT-%d.00\r\nCX\r\nN%d\r\nPGROCERY MART\r\n^\r\n"
                       % (date, 5 + n % 70, 1000 + n % 9000))
        else:
            out.append("D%s\r\nT1,%03d.00\r\nCX\r\nNDEP\r\nPPAYROLL\r\n"
                       "MSALARY\r\n^\r\n" % (date, n % 1000))
    return "".join(out).encode("ascii")


def write_export(path, total_bytes):
    """Writes an export of about total_bytes by repeating one block of
    records; the repetition keeps generation fast."""
    block = records(4000)
    with open(path, "wb") as f:
        f.write(b"!Type:Bank\r\n")
        written = 0
        while written < total_bytes:
            f.write(block)
            written += len(block)


# --- screen model of what a pipe receives ----------------------------------

def screen_of(text):
    """The lines a terminal shows after receiving text that holds no
    control sequence: carriage return, line feed and printable bytes."""
    lines = [[]]
    column = 0
    for ch in text:
        if ch == "\r":
            column = 0
        elif ch == "\n":
            lines.append([])
        else:
            line = lines[-1]
            if column == WIDTH:
                lines.append([])
                line = lines[-1]
                column = 0
            while len(line) < column:
                line.append(" ")
            if column < len(line):
                line[column] = ch
            else:
                line.append(ch)
            column += 1
    shown = ["".join(line).rstrip() for line in lines]
    while shown and not shown[-1]:
        shown.pop()
    return shown


# --- a report that the case reads ------------------------------------------

class report_valve:
    """A FIFO as the report: the run writes it only as fast as the case
    reads it, so the scan lasts as long as the case needs. What was read is
    kept, to check the report."""

    def __init__(self, path):
        os.mkfifo(path)
        # Opened without waiting for the writer, which then never waits for
        # a reader.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.data = bytearray()

    def drain(self, chunks=1):
        """Reads up to `chunks` pieces of what the run wrote, waiting a
        moment for the first."""
        for n in range(chunks):
            ready, _, _ = select.select([self.fd], [], [], POLL if n == 0 else 0)
            if not ready:
                return
            try:
                chunk = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                return
            if not chunk:  # no writer (any more)
                time.sleep(POLL)
                return
            self.data += chunk


def pause(valve, chunks=1):
    """One wait between two looks: the run may go on meanwhile."""
    if valve is None:
        time.sleep(POLL)
    else:
        valve.drain(chunks)


# --- tmux ------------------------------------------------------------------

class terminal_server:
    def __init__(self, work):
        self.socket = "tolb-terminal-%d" % os.getpid()
        self.work = work
        self.windows = 0
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "runs",
                  "-x", str(WIDTH), "-y", str(HEIGHT), "sleep 100000")

    def tmux(self, *args, check=True):
        done = subprocess.run(["tmux", "-L", self.socket] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
        if check and done.returncode != 0:
            raise failure("tmux %s: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def close(self):
        self.tmux("kill-server", check=False)

    def open(self, directory, command):
        """A new window running command (a shell text) in directory."""
        self.windows += 1
        name = "w%d" % self.windows
        self.tmux("new-window", "-d", "-t", "runs", "-n", name, "-c", directory,
                  command)
        return window(self, "runs:" + name)


class window:
    def __init__(self, server, target):
        self.server = server
        self.target = target
        self.tty = server.tmux("display-message", "-p", "-t", target,
                               "#{pane_tty}").strip()
        self.shell_pid = int(server.tmux("display-message", "-p", "-t", target,
                                         "#{pane_pid}").strip())
        # The report FIFO of the run in the window, if any.
        self.valve = None

    def screen(self, attributes=False):
        args = ["capture-pane", "-p", "-t", self.target]
        if attributes:
            args.append("-e")
        text = self.server.tmux(*args)
        lines = [line.rstrip() for line in text.split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def keys(self, *keys):
        self.server.tmux("send-keys", "-t", self.target, *keys)

    def hex_keys(self, data):
        self.server.tmux("send-keys", "-t", self.target, "-H",
                         *["%02x" % b for b in data])

    def wait_screen(self, what, predicate):
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            lines = self.screen()
            if predicate(lines):
                return lines
            pause(self.valve)
        raise failure("screen never showed %s; it shows:\n%s"
                      % (what, "\n".join(self.screen())))

    def wait_text(self, text):
        return self.wait_screen(repr(text),
                                lambda lines: any(text in l for l in lines))

    def wait_figure(self):
        """Waits for a progress figure after "Processing BIG.QIF "."""
        lines = self.wait_screen("a progress figure",
                                 lambda lines: any(FIGURE.search(l) for l in lines))
        return next(l for l in lines if FIGURE.search(l))

    def stty(self):
        """The settings as "stty -g" shows them."""
        fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return subprocess.run(["stty", "-g"], stdin=fd, text=True,
                                  stdout=subprocess.PIPE).stdout.strip()
        finally:
            os.close(fd)

    def settings(self):
        fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)


def in_key_mode(settings):
    lflag = settings[3]
    return not (lflag & termios.ICANON) and not (lflag & termios.ECHO) and \
        bool(lflag & termios.ISIG)


def children_of(pid):
    table = subprocess.run(["ps", "-A", "-o", "pid=,ppid="], text=True,
                           stdout=subprocess.PIPE, check=True).stdout
    return [int(p) for p, pp in (row.split() for row in table.splitlines())
            if int(pp) == pid]


def process_state(pid):
    return subprocess.run(["ps", "-o", "stat=", "-p", str(pid)], text=True,
                          stdout=subprocess.PIPE).stdout.strip()


def wait_until(what, predicate, valve=None, chunks=1):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        pause(valve, chunks)
    raise failure("never happened: " + what)


# --- one run under sh: settings before and after, the status ---------------

class run:
    """tolb as the foreground job of a window, with the settings before and
    after and the exit status recorded (foreground_runner.py)."""

    def __init__(self, ctx, name, arguments, existing_report=None,
                 report_fifo=False):
        self.dir = os.path.join(ctx.work, name)
        os.mkdir(self.dir)
        valve = None
        if report_fifo:
            valve = report_valve(os.path.join(self.dir, "r.rpt"))
            arguments = arguments + ["r.rpt"]
        for export in ("big.qif", "small.qif"):
            os.symlink(os.path.join(ctx.work, export),
                       os.path.join(self.dir, export))
        if existing_report is not None:
            with open(os.path.join(self.dir, "Tolb.rpt"), "wb") as f:
                f.write(existing_report)
        runner = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "foreground_runner.py")
        command = [sys.executable, runner, ctx.tolb] + arguments
        self.win = ctx.server.open(self.dir, shlex.join(command))
        self.win.valve = valve
        self.tolb_pid = None

    def pid(self):
        # While tolb runs it is the runner's only child.
        if self.tolb_pid is None:
            self.tolb_pid = wait_until(
                "tolb started", lambda: children_of(self.win.shell_pid))[0]
        return self.tolb_pid

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def status(self):
        path = os.path.join(self.dir, "status")
        wait_until("the run ended", lambda: os.path.exists(path),
                   self.win.valve, 64)
        return int(self.file("status"))

    def expect_end(self, status, last_lines):
        got = self.status()
        lines = self.win.screen()
        if got != status:
            raise failure("status %d, want %d; screen:\n%s"
                          % (got, status, "\n".join(lines)))
        if lines[-len(last_lines):] != last_lines:
            raise failure("screen ends\n%s\nwant\n%s"
                          % ("\n".join(lines[-len(last_lines):]),
                             "\n".join(last_lines)))
        if self.file("before") != self.file("after"):
            raise failure("terminal settings not given back:\n%s%s"
                          % (self.file("before"), self.file("after")))
        return lines

    def expect_key_mode(self):
        settings = self.win.settings()
        if not in_key_mode(settings):
            raise failure("terminal not in non-canonical no-echo mode while "
                          "the run lasts: lflag %#x" % settings[3])


STOPPED_LINES = ["", USER_ABORT, "", GOODBYE]


def report_holds_start(r):
    report = bytes(r.win.valve.data)
    if b"Electronic Payments Report" not in report[:200]:
        raise failure("report not flushed at the stop: %d bytes" % len(report))


# --- cases -----------------------------------------------------------------

def case_normal_run_screen_is_pipe_text(ctx):
    """A normal run: the final screen is the text a pipe receives, line by
    line; the title alone is in high intensity."""
    pipe_dir = os.path.join(ctx.work, "pipe")
    os.mkdir(pipe_dir)
    os.symlink(os.path.join(ctx.work, "small.qif"),
               os.path.join(pipe_dir, "small.qif"))
    piped = subprocess.run([ctx.tolb, "small.qif"], cwd=pipe_dir,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    if piped.returncode != 0:
        raise failure("the piped run ended with %d" % piped.returncode)
    if b"\x1b" in piped.stdout:
        raise failure("a control sequence went down the pipe")
    want = screen_of(piped.stdout.decode("latin-1"))
    r = run(ctx, "normal", ["small.qif"])
    lines = r.expect_end(0, want[-2:])
    if lines != want:
        raise failure("screen\n%s\ndiffers from the pipe's text\n%s"
                      % ("\n".join(lines), "\n".join(want)))
    shown = r.win.screen(attributes=True)
    title = [i for i, l in enumerate(shown) if "\x1b[1m" in l]
    if title != [1]:
        raise failure("high intensity on lines %s, want the banner's only"
                      % title)
    banner = shown[1]
    before, _, bold = banner.partition("\x1b[1m")
    if "\x1b[" in before or not before.endswith("Tolb   ver 2.21"):
        raise failure("banner start not in the normal attribute: %r" % banner)
    # The attribute goes back to normal right after the title.
    if re.search(r"\x1b\[[0-9;]*m", bold.split(">>")[0]) or \
            not shown[2].startswith("\x1b[0m"):
        raise failure("title not in high intensity up to its end: %r %r"
                      % (banner, shown[2]))


def case_progress_figure_then_esc(ctx):
    """The figure stands after "Processing BIG.QIF " as "(nn%)" and grows;
    ESC stops the run; the report keeps what was written."""
    r = run(ctx, "esc", ["big.qif"], report_fifo=True)
    r.win.wait_figure()
    r.expect_key_mode()
    r.win.keys("Escape")
    lines = r.expect_end(2, STOPPED_LINES)
    figure = next(l for l in lines if l.startswith("Processing BIG.QIF"))
    if not FIGURE.search(figure):
        raise failure("figure after the stop: %r" % figure)
    report_holds_start(r)


def case_sequence_keys_are_not_esc(ctx):
    """Arrows and function keys, sent whole or in two writes, are keys but
    not ESC: the run ends normally."""
    r = run(ctx, "arrows", ["big.qif"], report_fifo=True)
    r.win.wait_figure()
    r.win.keys("Up", "Down", "Left", "Right", "F1", "F5", "F12", "Home",
               "PageDown")
    r.win.hex_keys(b"\x1b[15~\x1bOP\x1b[1;5A")
    # A sequence split over two writes, the second well within the wait.
    r.win.hex_keys(b"\x1b")
    r.win.hex_keys(b"[B")
    if os.path.exists(os.path.join(r.dir, "status")):
        if r.status() == 2:
            raise failure("a key sent as a sequence was taken as ESC:\n"
                          + "\n".join(r.win.screen()))
        raise failure("the scan ended before the keys came: export too small")
    lines = r.expect_end(0, ["", GOODBYE])
    if not any(l == "Processing BIG.QIF -Done!" for l in lines):
        raise failure("no '-Done!' line:\n" + "\n".join(lines))


def case_stop_signals(ctx):
    """Ctrl-C, SIGTERM and SIGHUP end the run with the lines of a user stop
    and 128 + the signal; the report is flushed."""
    cases = [("ctrl_c", None, 128 + signal.SIGINT),
             ("sigterm", signal.SIGTERM, 128 + signal.SIGTERM),
             ("sighup", signal.SIGHUP, 128 + signal.SIGHUP)]
    for name, sent, status in cases:
        r = run(ctx, name, ["big.qif"], report_fifo=True)
        r.win.wait_figure()
        if sent is None:
            r.win.keys("C-c")
        else:
            os.kill(r.pid(), sent)
        try:
            r.expect_end(status, STOPPED_LINES)
            report_holds_start(r)
        except failure as e:
            raise failure("%s: %s" % (name, e))


def case_overwrite_question(ctx):
    """The question takes one key without Enter and echoes it when it is
    printable; "n", ESC and a stop signal keep the file."""
    old = b"an earlier report\r\n"
    cases = [
        # name, keys, echo shown after the question, status, file kept
        ("yes", ["y"], "y", 0, False),
        ("no", ["n"], "n", 2, True),
        ("capital_no", ["N"], "N", 2, True),
        # A lone ESC, known as such once no byte followed within its wait.
        ("escape", ["Escape"], "", 2, True),
        ("enter", ["Enter"], "", 0, False),
        ("arrow", ["Up"], "", 0, False),
        ("ctrl_c", ["C-c"], "", 128 + signal.SIGINT, True),
    ]
    for name, keys, echo, status, kept in cases:
        r = run(ctx, "question_" + name, ["small.qif"], existing_report=old)
        r.win.wait_text(QUESTION.rstrip())
        r.expect_key_mode()
        r.win.keys(*keys)
        try:
            want_end = ["", GOODBYE] if status == 0 else STOPPED_LINES
            lines = r.expect_end(status, want_end)
            asked = next(l for l in lines if l.startswith("Caution!: File"))
            if asked != (QUESTION + echo).rstrip():
                raise failure("question line %r" % asked)
            if (r.file("Tolb.rpt") == old) != kept:
                raise failure("report %s" % ("overwritten" if kept else "kept"))
        except failure as e:
            raise failure("%s: %s" % (name, e))


def case_terminal_stop_and_continue(ctx):
    """SIGTSTP gives the settings back before the process stops; SIGCONT
    sets key mode again, and keys still work afterwards."""
    r = run(ctx, "tstp", ["big.qif"], report_fifo=True)
    r.win.wait_figure()
    before = r.win.settings()
    os.kill(r.pid(), signal.SIGTSTP)
    wait_until("tolb stopped", lambda: process_state(r.pid()).startswith("T"))
    stopped = r.win.settings()
    if in_key_mode(stopped) or not in_key_mode(before):
        raise failure("settings while stopped: lflag %#x (running: %#x)"
                      % (stopped[3], before[3]))
    os.kill(r.pid(), signal.SIGCONT)
    wait_until("key mode again", lambda: in_key_mode(r.win.settings()))
    r.win.keys("Escape")
    r.expect_end(2, STOPPED_LINES)


def case_figure_written_only_when_it_changes(ctx):
    """On a terminal the figure is written only when its text changes: a
    scan of tens of thousands of records costs about a hundred writes, and
    the screen shows the same as if every one had been written."""
    where = os.path.join(ctx.work, "figures")
    os.mkdir(where)
    master, slave = os.openpty()
    proc = subprocess.Popen([ctx.tolb, os.path.join(ctx.work, "small.qif")],
                            cwd=where, stdin=subprocess.DEVNULL,
                            stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the run has closed the terminal's last end
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    status = proc.wait()
    if status != 0:
        raise failure("the run ended with %d" % status)
    written = re.findall(rb"\x1b8\x1b\[K(\([ 0-9]+%\)|-Done!)", out)
    figures = written[:-1]
    if not written or written[-1] != b"-Done!" or len(figures) < 2:
        raise failure("no figures, or no end mark after them: %r" % out[-200:])
    repeated = [a for a, b in zip(figures, figures[1:]) if a == b]
    if repeated:
        raise failure("figure %r written again over itself (%d figures)"
                      % (repeated[0], len(figures)))
    if len(figures) > 101:
        raise failure("%d figure writes for figures from 0 to 100" % len(figures))


class shell:
    """An interactive bash with job control, as a user has it."""

    def __init__(self, ctx, name):
        self.dir = os.path.join(ctx.work, name)
        os.mkdir(self.dir)
        os.symlink(os.path.join(ctx.work, "big.qif"),
                   os.path.join(self.dir, "big.qif"))
        self.win = ctx.server.open(
            self.dir, "env -i PATH=%s HOME=%s TERM=screen PS1='$ ' "
            "bash --norc --noprofile -i" % (shlex.quote(os.environ["PATH"]),
                                           shlex.quote(self.dir)))
        self.win.wait_text("$")

    def report_fifo(self):
        """The report "r.rpt" of the next run is a FIFO that the waits
        read."""
        self.win.valve = report_valve(os.path.join(self.dir, "r.rpt"))

    def line(self, text):
        self.win.keys("-l", text)
        self.win.keys("Enter")

    def file(self, name):
        """A file the shell writes with echo or stty: whole once it ends with
        a line feed (the redirection makes it, empty, before the command
        writes)."""
        path = os.path.join(self.dir, name)

        def whole():
            if not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                return f.read().endswith(b"\n")
        wait_until(name + " written", whole, self.win.valve, 64)
        with open(path, "rb") as f:
            return f.read()


def expect_below(sh, shell_line, progress, closing):
    """Once the run has ended: the shell's line is still on the screen, and
    below it the progress line written anew and the closing lines, rather
    than over it."""
    lines = sh.win.wait_screen(repr(GOODBYE),
                               lambda lines: any(GOODBYE in l for l in lines))
    at = [i for i, l in enumerate(lines) if shell_line in l]
    below = lines[at[-1] + 1:] if at else []
    if not any(l.startswith(progress) for l in below) or closing not in below:
        raise failure("the shell's line %r and below it %r and %r wanted:\n%s"
                      % (shell_line, progress, closing, "\n".join(lines)))


def case_ctrl_z_and_fg(ctx):
    """Ctrl-Z under a job-control shell stops the run; "fg" goes on with it
    to the normal end, and the settings are the ones found at the start. The
    progress line is written anew below the shell's lines, and the closing
    lines follow it there."""
    sh = shell(ctx, "ctrl_z")
    sh.report_fifo()
    sh.line("stty -g > before; %s big.qif r.rpt; echo $? > stopped"
            % shlex.quote(ctx.tolb))
    sh.win.wait_figure()
    sh.win.keys("C-z")
    if int(sh.file("stopped")) != 128 + signal.SIGTSTP:
        raise failure("the shell did not see the run stop")
    sh.win.wait_text("Stopped")
    sh.line("fg; echo $? > status; stty -g > after")
    if int(sh.file("status")) != 0:
        raise failure("run after fg ended with " + sh.file("status").decode())
    if sh.file("before") != sh.file("after"):
        raise failure("settings after the run differ from before")
    expect_below(sh, "Stopped", "Processing BIG.QIF", "Output ==> R.RPT")
    expect_below(sh, "fg; echo", "Processing BIG.QIF -Done!",
                 "Output ==> R.RPT")


def case_fg_of_a_running_job(ctx):
    """A run started with "&" and brought to the foreground by "fg" (bash
    sends no SIGCONT to a job that runs) takes key mode there: ESC stops it,
    and the settings found before it are given back."""
    sh = shell(ctx, "fg_running")
    sh.report_fifo()
    sh.line("stty -g > before; %s big.qif r.rpt &" % shlex.quote(ctx.tolb))
    # Started, and so past the start, in the background.
    sh.win.wait_text("Processing BIG.QIF")
    sh.line("fg; echo $? > status; stty -g > after")
    status = os.path.join(sh.dir, "status")

    def in_key_mode_now():
        if os.path.exists(status):
            raise failure("the run ended without taking key mode:\n"
                          + "\n".join(sh.win.screen()))
        return in_key_mode(sh.win.settings())
    wait_until("key mode in the foreground", in_key_mode_now, sh.win.valve)
    sh.win.keys("Escape")
    got = int(sh.file("status"))
    if got != 2:
        raise failure("status %d after ESC, want 2:\n%s"
                      % (got, "\n".join(sh.win.screen())))
    if sh.file("before") != sh.file("after"):
        raise failure("settings after the run differ from before")
    sh.win.wait_text(USER_ABORT)


def case_ctrl_z_and_bg(ctx):
    """Ctrl-Z, then "bg": the job in the background leaves the screen alone.
    The figure where the line stood keeps the value it had at the stop, and
    the closing lines come below the shell's lines, not over them."""
    sh = shell(ctx, "ctrl_z_bg")
    sh.report_fifo()
    sh.line("%s big.qif r.rpt; echo $? > stopped" % shlex.quote(ctx.tolb))
    sh.win.wait_figure()
    sh.win.keys("C-z")
    if int(sh.file("stopped")) != 128 + signal.SIGTSTP:
        raise failure("the shell did not see the run stop")
    sh.win.wait_text("Stopped")
    at_stop = sh.win.wait_figure()
    sh.line("bg")
    sh.win.wait_text("big.qif r.rpt &")
    sh.line("wait %1; echo $? > status")
    if int(sh.file("status")) != 0:
        raise failure("run in the background ended with " + sh.file("status").decode())
    lines = sh.win.screen()
    figures = [l for l in lines if FIGURE.search(l)]
    if figures != [at_stop]:
        raise failure("the figure moved on while the job was in the background "
                      "(%r at the stop):\n%s" % (at_stop, "\n".join(lines)))
    expect_below(sh, "wait %1; echo", "Processing BIG.QIF -Done!", "Output ==> R.RPT")


def case_figure_at_the_right_margin(ctx):
    """A name that ends the lead within the last columns of the screen, on
    its last row: the figure stands on a line of its own and overwrites
    itself there, rather than wrapping and scrolling once for each value."""
    sh = shell(ctx, "margin")
    # "Processing " and a blank around the name: the lead ends 2 columns
    # before the margin, where "(nn%)" would wrap.
    name = "m" * (WIDTH - 14 - 4) + ".qif"
    os.symlink(os.path.join(ctx.work, "big.qif"), os.path.join(sh.dir, name))
    sh.report_fifo()
    sh.line("for i in $(seq %d); do echo; done; %s %s r.rpt; echo $? > status"
            % (HEIGHT + 5, shlex.quote(ctx.tolb), name))
    if int(sh.file("status")) != 0:
        raise failure("the run ended with " + sh.file("status").decode())
    lines = sh.win.wait_screen(repr(GOODBYE), lambda lines: any(GOODBYE in l for l in lines))
    lead = "Processing " + name.upper()
    at = [i for i, l in enumerate(lines) if l.rstrip() == lead]
    strays = [l for l in lines if "%)" in l]
    if strays or len(at) != 1 or lines[at[0] + 1] != "-Done!":
        raise failure("the lead %r alone on its line and '-Done!' below it wanted, "
                      "and no figure left behind:\n%s" % (lead, "\n".join(lines)))


def case_background_run(ctx):
    """A run in the background with "tostop" set neither stops on SIGTTOU
    nor touches the terminal, and sees no key."""
    sh = shell(ctx, "background")
    sh.report_fifo()
    sh.line("stty tostop; stty -g > before; %s big.qif r.rpt & wait $!; "
            "echo $? > status; stty -g > after; stty -tostop"
            % shlex.quote(ctx.tolb))
    found = sh.file("before").decode().strip()
    # A job in the background shows no figure: its line is begun.
    sh.win.wait_text("Processing BIG.QIF")
    # Not taken by the run: it would stop it.
    sh.win.keys("Escape")
    if os.path.exists(os.path.join(sh.dir, "status")):
        raise failure("the scan ended before the key came: export too small")
    seen = []
    while not os.path.exists(os.path.join(sh.dir, "status")):
        seen.append(sh.win.stty())
        pause(sh.win.valve, 16)
    status = int(sh.file("status"))
    lines = sh.win.screen()
    if status != 0 or any("Stopped" in l for l in lines):
        raise failure("background run: status %d\n%s"
                      % (status, "\n".join(lines)))
    changed = [s for s in seen if s != found]
    if changed:
        raise failure("terminal settings changed during the background run:"
                      "\n%s\n%s" % (found, changed[0]))
    if sh.file("after").decode().strip() != found:
        raise failure("terminal settings changed by the background run")
    if not any(l.startswith("Processing BIG.QIF -Done!") for l in lines):
        raise failure("no '-Done!':\n" + "\n".join(lines))


CASES = [
    case_normal_run_screen_is_pipe_text,
    case_progress_figure_then_esc,
    case_figure_written_only_when_it_changes,
    case_sequence_keys_are_not_esc,
    case_stop_signals,
    case_overwrite_question,
    case_terminal_stop_and_continue,
    case_ctrl_z_and_fg,
    case_ctrl_z_and_bg,
    case_figure_at_the_right_margin,
    case_fg_of_a_running_job,
    case_background_run,
]


def remove_tree(path):
    # The windows' processes end with the server, a moment after it.
    deadline = time.monotonic() + 10
    while True:
        try:
            shutil.rmtree(path)
            return
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


class context:
    pass


def run_cases(cases, ctx, chosen, label=""):
    """Runs the chosen cases (all when none is chosen); returns the names of
    those that failed."""
    failed = []
    for case in cases:
        name = case.__name__[len("case_"):]
        if chosen and name not in chosen:
            continue
        started = time.monotonic()
        try:
            case(ctx)
            print("ok   %s%s (%.1fs)" % (label, name, time.monotonic() - started))
        except failure as e:
            failed.append(name)
            print("FAIL %s%s: %s" % (label, name, e))
    return failed


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if shutil.which("tmux") is None:
        print("FAIL: tmux is not installed; the terminal tests need it "
              "(install the tmux package)")
        return 1
    chosen = sys.argv[2:]
    ctx = context()
    ctx.tolb = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tolb-terminal-")
    try:
        ctx.work = work
        write_export(os.path.join(work, "big.qif"), 100 << 20)
        write_export(os.path.join(work, "small.qif"), 1 << 20)
        ctx.server = terminal_server(work)
        try:
            failed = run_cases(CASES, ctx, chosen)
        finally:
            ctx.server.close()
    finally:
        remove_tree(work)
    if failed:
        print("%d failed: %s" % (len(failed), " ".join(failed)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

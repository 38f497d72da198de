#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the Windows build of tolb under Wine in a pseudo-terminal driven by
tmux, so that Wine's console turns the terminal's bytes into key events and
the console calls into terminal output: the progress line and the keys, as a
user of the program under Wine in a terminal window meets them.

Usage: wine_console_runs.py RUNNER [CASE_NAME...]

RUNNER is the script that starts tolb.exe under Wine (tolb_under_emulator.sh
in the cross build). Wine's services should already be up (the Windows test
stage starts them), or the first run waits for them. The helpers of
terminal_runs.py are used: a private tmux server, waits on what the screen
shows with deadlines, a big export generated at test time, and the report
written into a FIFO that the waits read, so that the scan goes on only as far
as a case lets it.
"""

import os
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_runs as t  # noqa: E402


class wine_run:
    """tolb.exe as the command of a window; its status lands in a file."""

    def __init__(self, ctx, name, arguments):
        self.dir = os.path.join(ctx.work, name)
        os.mkdir(self.dir)
        os.symlink(os.path.join(ctx.work, "big.qif"),
                   os.path.join(self.dir, "big.qif"))
        valve = t.report_valve(os.path.join(self.dir, "r.rpt"))
        command = "%s; echo $? > status.tmp; mv status.tmp status; " \
            "exec sleep 100000" % shlex.join([ctx.runner] + arguments + ["r.rpt"])
        self.win = ctx.server.open(self.dir, "sh -c %s" % shlex.quote(command))
        self.win.valve = valve

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def ended(self):
        return os.path.exists(os.path.join(self.dir, "status"))

    def expect_end(self, status, last_lines):
        t.wait_until("the run ended", self.ended, self.win.valve, 64)
        got = int(self.file("status"))
        lines = self.win.screen()
        if got != status:
            raise t.failure("status %d, want %d; screen:\n%s"
                            % (got, status, "\n".join(lines)))
        if lines[-len(last_lines):] != last_lines:
            raise t.failure("screen ends\n%s\nwant\n%s"
                            % ("\n".join(lines[-len(last_lines):]),
                               "\n".join(last_lines)))
        return lines


def figure_of(lines):
    shown = [l for l in lines if t.FIGURE.search(l)]
    return shown[0] if shown else None


def case_extended_keys_then_esc(ctx):
    """Arrows and function keys are keys but not ESC: the figure goes on
    being rewritten and stands on the screen at every look (it is never
    cleared before it is written again); a later ESC stops the run."""
    r = wine_run(ctx, "keys", ["big.qif"])
    r.win.wait_figure()
    r.win.keys("Up", "Down", "Left", "Right", "F1", "F5", "F12", "Home",
               "PageDown")
    # A scan still under way shows a later figure; one that took a key as
    # ESC has stopped.
    after_keys = figure_of(r.win.screen())

    def moved_on(lines):
        if r.ended():
            raise t.failure("the run ended after the keys:\n"
                            + "\n".join(lines))
        figure = figure_of(lines)
        if figure is None:
            raise t.failure("no progress figure on the screen:\n"
                            + "\n".join(lines))
        return figure != after_keys

    r.win.wait_screen("a later progress figure", moved_on)
    r.win.keys("Escape")
    lines = r.expect_end(2, t.STOPPED_LINES)
    if figure_of(lines) is None:
        raise t.failure("no figure after the stop:\n" + "\n".join(lines))
    if b"Electronic Payments Report" not in r.win.valve.data[:200]:
        raise t.failure("report not flushed at the stop")


def case_esc_stops(ctx):
    """ESC alone, with no key before it, stops the run."""
    r = wine_run(ctx, "esc", ["big.qif"])
    r.win.wait_figure()
    r.win.keys("Escape")
    r.expect_end(2, t.STOPPED_LINES)


CASES = [case_extended_keys_then_esc, case_esc_stops]


class context:
    pass


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if shutil.which("tmux") is None:
        print("SKIPPED: tolb under Wine in a terminal: tmux is not installed")
        return 0
    chosen = sys.argv[2:]
    ctx = context()
    ctx.runner = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="tolb-wine-terminal-")
    try:
        ctx.work = work
        t.write_export(os.path.join(work, "big.qif"), 100 << 20)
        ctx.server = t.terminal_server(work)
        try:
            failed = t.run_cases(CASES, ctx, chosen, "wine ")
        finally:
            ctx.server.close()
    finally:
        t.remove_tree(work)
    if failed:
        print("%d failed: %s" % (len(failed), " ".join(failed)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

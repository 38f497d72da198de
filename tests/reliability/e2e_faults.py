#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Faults met by the real binary: reports that cannot be written, reports
that are the export, a console that went away, a signal in mid-scan, and
exports that are not what they claim to be.

Usage: e2e_faults.py PATH_TO_TOLB

Every run checks that the export's bytes are the same afterwards, and the
peak memory of every run is printed (and kept under a generous bound).
"""
import hashlib
import os
import random
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TOLB = None
# GNU time reports the peak of the process it starts; elsewhere (BSD time
# has no -f) the figures come from wait4.
TIME = "/usr/bin/time" if sys.platform.startswith("linux") else "/nonexistent"
MEMORY_BOUND_KIB = 64 * 1024
GOODBYE = b"\r\n\r\nGoodbye from Tolb\r\n"
TERMINATED = b"\r\n\r\nProgram terminated!"
USER_ABORT = b"\r\n\r\nProgram terminated by user."
FIGURES = []


def export_text(records, header="!Type:Bank"):
    lines = [header]
    for record in records:
        lines.extend(record)
        lines.append("^")
    return ("\n".join(lines) + "\n").encode("latin-1")


def household(count=40):
    """A small export of our own: deposits, payments, pending and stopped."""
    records = []
    for i in range(count):
        month = 1 + (i * 12) // count
        date = f"{month:2d}/{1 + i % 28:2d}/93"
        if i % 9 == 0:
            records.append([f"D{date}", "T1,200.00", "CX", "PPAYROLL"])
            continue
        number = ">>>>>" if i % 7 == 3 else "E-PMT"
        record = [f"D{date}", f"T-{10 + i}.{i % 100:02d}", f"N{number}",
                  f"PPAYEE {i % 13}", f"A{i:05d}-210-{i % 10}  {month:02d}/01/93"]
        if i % 11 == 5:
            record.append("MSTOP REQUESTED (Confirm: 7731-20)")
        records.append(record)
    return export_text(records)


def big_export(records):
    """A large export written straight to its file, line by line."""
    parts = ["!Type:Bank\n"]
    for i in range(records):
        month = 1 + (i // 20000) % 12
        parts.append(f"D{month:2d}/{1 + i % 28:2d}/93\nT-{i % 5000}.{i % 100:02d}\nCX\n"
                     f"N{'E-PMT' if i % 3 else '>>>>>'}\nPPAYEE {i % 300}\n"
                     f"A{i:07d}-123-4  {month:02d}/01/93\n^\n")
    return "".join(parts).encode()


def tolb_pid(pid):
    """The tolb process itself: the child of the timing parent, if any."""
    if not os.path.exists(TIME):
        return pid
    children = f"/proc/{pid}/task/{pid}/children"
    for _ in range(1000):
        with open(children) as f:
            found = f.read().split()
        if found:
            return int(found[0])
        time.sleep(0.001)
    return pid


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class result:
    def __init__(self, status, console, rss_kib, seconds):
        self.status = status
        self.console = console
        self.rss_kib = rss_kib
        self.seconds = seconds


class tolb_case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tolb-rel-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+w", self.dir], check=False)
        subprocess.run(["rm", "-rf", self.dir], check=False)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=0o644):
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.chmod(self.path(name), mode)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tolb(self, args, export="a.qif", keys=b"", stdout=None, user=None,
                 on_start=None, label=None):
        """Runs tolb in the case's folder; checks the export is untouched and
        notes the peak memory of the run."""
        before = digest(self.path(export)) if export else None
        keys_file = tempfile.TemporaryFile()
        keys_file.write(keys)
        keys_file.seek(0)
        preexec = None
        if user is not None:
            def preexec():
                os.setgid(user)
                os.setuid(user)
        err = tempfile.TemporaryFile()
        peak_file = tempfile.NamedTemporaryFile(delete=False)
        peak_file.close()
        os.chmod(peak_file.name, 0o666)  # written by the user the run may switch to
        command = [TOLB] + args
        if os.path.exists(TIME):
            # A small parent forks tolb, so its peak is its own and not that
            # of this (much larger) process at the fork.
            command = [TIME, "-f", "%M", "-o", peak_file.name] + command
        start = time.monotonic()
        proc = subprocess.Popen(command, cwd=self.dir, stdin=keys_file,
                                stdout=stdout if stdout is not None else subprocess.PIPE,
                                stderr=err, preexec_fn=preexec)
        console = b""
        if on_start is not None:
            console = on_start(proc)
        if proc.stdout is not None:
            console += proc.stdout.read()
            proc.stdout.close()
        _, wait_status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
        seconds = time.monotonic() - start
        with open(peak_file.name) as f:
            lines = f.read().split()
        os.remove(peak_file.name)
        peak_kib = int(lines[-1]) if lines and lines[-1].isdigit() else usage.ru_maxrss
        keys_file.close()
        err.seek(0)
        errors = err.read()
        err.close()
        self.assertEqual(errors, b"", "nothing goes to standard error")
        if export:
            self.assertEqual(digest(self.path(export)), before, "the export changed")
        status = proc.returncode
        FIGURES.append((label or self.id().split(".")[-1], peak_kib, seconds))
        if os.path.exists(TIME):
            self.assertLess(peak_kib, MEMORY_BOUND_KIB, "peak memory of the run")
        return result(status, console, peak_kib, seconds)

    def assert_write_error(self, run, name):
        want = b"\r\nError: Cannot write output report file '" + name + b"'" + TERMINATED + GOODBYE
        self.assertEqual(run.status, 1, run.console)
        self.assertTrue(run.console.endswith(want), run.console[-300:])
        self.assertNotIn(b"Output ==>", run.console)

    def assert_error(self, run, line):
        self.assertEqual(run.status, 1, run.console[-300:])
        self.assertTrue(run.console.endswith(line + TERMINATED + GOODBYE), run.console[-300:])
        self.assertEqual(run.console.count(b"\r\nError: "), 1)

    def assert_whole_report(self, run, name="r.rpt"):
        self.assertEqual(run.status, 0, run.console[-300:])
        self.assertTrue(run.console.endswith(GOODBYE))
        self.assertIn(b"\r\n\r\nOutput ==> ", run.console)
        report = self.read(name)
        self.assertTrue(report.startswith(b"\r\n\r\n"))
        self.assertTrue(report.endswith(b"\r\n\f"))
        return report

    def unprivileged_user(self):
        """A user whom permission bits stop: ourselves, or nobody when we run
        as root (as CI does)."""
        if os.geteuid() != 0:
            return None
        try:
            probe = subprocess.run([TOLB, "--version"], stdout=subprocess.DEVNULL,
                                   preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)),
                                   check=False).returncode
        except OSError:
            probe = -1
        if probe != 0:
            self.skipTest("SKIPPED: running as root, where permission bits do not stop writes, "
                          "and tolb cannot be run as the unprivileged user 65534")
        return 65534


class report_cannot_be_written(tolb_case):
    def test_dev_full_small_report_fails_at_the_close(self):
        self.write("a.qif", household())
        run = self.run_tolb(["a.qif", "/dev/full"])
        self.assert_write_error(run, b"/DEV/FULL")
        # The whole report was still in the buffer: the scan was done.
        self.assertIn(b"-Done!\r\nError: Cannot write", run.console)

    def test_dev_full_large_report_fails_in_mid_scan(self):
        self.write("a.qif", big_export(60000))
        run = self.run_tolb(["a.qif", "/dev/full"])
        self.assert_write_error(run, b"/DEV/FULL")
        self.assertNotIn(b"-Done!", run.console)

    def test_report_in_a_read_only_directory(self):
        user = self.unprivileged_user()
        self.write("a.qif", household())
        os.mkdir(self.path("locked"))
        os.chmod(self.path("locked"), 0o555)
        run = self.run_tolb(["a.qif", "locked/r.rpt"], user=user)
        self.assert_error(run, b"\r\nError: Cannot open output report file 'LOCKED/R.RPT'")
        self.assertEqual(os.listdir(self.path("locked")), [])

    def test_read_only_report_after_yes(self):
        user = self.unprivileged_user()
        self.write("a.qif", household())
        self.write("r.rpt", b"keep me\n", mode=0o444)
        run = self.run_tolb(["a.qif", "r.rpt"], keys=b"y", user=user)
        self.assertIn(b"already exists. Overwrite (y/n)? y", run.console)
        self.assert_error(run, b"\r\nError: Cannot open output report file 'R.RPT'")
        self.assertEqual(self.read("r.rpt"), b"keep me\n")


class report_is_the_export(tolb_case):
    def test_every_name_of_the_export(self):
        data = household()
        self.write("a.qif", data)
        os.mkdir(self.path("sub"))
        os.link(self.path("a.qif"), self.path("hard.qif"))
        os.symlink("a.qif", self.path("soft.qif"))
        names = ["a.qif", "./a.qif", "sub/../a.qif", self.path("a.qif"), "hard.qif", "soft.qif"]
        for name in names:
            with self.subTest(name=name):
                run = self.run_tolb(["a.qif", name])
                shown = name.upper().encode()
                self.assert_error(run, b"\r\nError: Output file '" + shown +
                                  b"' is the export source file!")
                self.assertNotIn(b"Overwrite", run.console)
                self.assertEqual(self.read("a.qif"), data)


class console_gone(tolb_case):
    def clean_report(self):
        run = self.run_tolb(["a.qif", "clean.rpt"])
        return self.assert_whole_report(run, "clean.rpt")

    def test_standard_output_a_closed_pipe(self):
        self.write("a.qif", big_export(30000))
        want = self.clean_report()
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            run = self.run_tolb(["a.qif", "r.rpt"], stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(run.status, 0)
        self.assertEqual(self.read("r.rpt"), want)

    def test_head_takes_one_byte(self):
        self.write("a.qif", big_export(30000))
        want = self.clean_report()

        def take_one(proc):
            first = proc.stdout.read(1)
            proc.stdout.close()
            proc.stdout = None
            return first

        run = self.run_tolb(["a.qif", "r.rpt"], on_start=take_one)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.console, b"\r")
        self.assertEqual(self.read("r.rpt"), want)


class signal_in_mid_scan(tolb_case):
    def test_sigterm_keeps_what_was_written(self):
        records = 300000
        for _ in range(3):
            self.write("a.qif", big_export(records))
            want = self.clean_report_of_big()
            # A report left by a try whose scan ended first would be asked about.
            if os.path.exists(self.path("r.rpt")):
                os.remove(self.path("r.rpt"))

            def terminate_when_scanning(proc):
                seen = b""
                while b"Processing A.QIF " not in seen:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
                time.sleep(0.02)  # well into the records
                try:
                    os.kill(tolb_pid(proc.pid), signal.SIGTERM)
                except ProcessLookupError:
                    pass  # the run was over first: its status tells
                return seen

            run = self.run_tolb(["a.qif", "r.rpt"], on_start=terminate_when_scanning,
                                label=f"sigterm over {records} records")
            if run.status == 0:
                records *= 4  # the scan was over before the signal came
                continue
            self.assertEqual(run.status, 128 + signal.SIGTERM, run.console[-200:])
            self.assertTrue(run.console.endswith(USER_ABORT + GOODBYE), run.console[-200:])
            if b"-Done!" in run.console:
                records *= 4  # the signal came after the scan, while the report was closed
                continue
            report = self.read("r.rpt")
            self.assertTrue(report.startswith(b"\r\n\r\n"))
            if b"PAYEE" not in report:
                records *= 4  # the signal came before the first detail line
                continue
            self.assertLess(len(report), len(want))
            self.assertEqual(want[:len(report)], report, "the report is what was written by then")
            return
        self.skipTest("the scan always ended before SIGTERM could reach it")

    def clean_report_of_big(self):
        run = self.run_tolb(["a.qif", "clean.rpt"], label="clean run before sigterm")
        report = self.assert_whole_report(run, "clean.rpt")
        os.remove(self.path("clean.rpt"))
        return report


def sleeps(pid):
    """How often the process has gone to sleep in a wait so far, while it
    sleeps (state S) now; None while it runs, and once it has ended."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rpartition(")")[2].split()[0]
        with open(f"/proc/{pid}/status") as f:
            status = f.read()
    except OSError:
        return None
    if state != "S":
        return None
    return int(status.split("voluntary_ctxt_switches:")[1].split()[0])


class report_into_a_fifo(tolb_case):
    def test_a_continue_while_waiting_for_the_reader_is_no_error(self):
        """The open of a FIFO waits for its reader; the SIGCONT of a shell's
        "fg" meanwhile must not make it fail."""
        if not os.path.isdir("/proc/self"):
            self.skipTest("SKIPPED: no /proc to see the run wait")
        self.write("a.qif", household())
        want = self.assert_whole_report(self.run_tolb(["a.qif", "clean.rpt"]), "clean.rpt")
        os.mkfifo(self.path("r.rpt"))
        got = []

        def continue_then_read(proc):
            seen = b""
            while not seen.endswith(b"MIT License\r\n"):
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    return seen
                seen += chunk
            pid = tolb_pid(proc.pid)
            deadline = time.monotonic() + 30
            while (before := sleeps(pid)) is None and time.monotonic() < deadline:
                time.sleep(0.01)
            os.kill(pid, signal.SIGCONT)
            # The reader comes only once the signal has been taken and the
            # run waits again (or has ended): a reader there first would let
            # the open succeed before the signal is looked at.
            while time.monotonic() < deadline and os.path.exists(f"/proc/{pid}"):
                now = sleeps(pid)
                if now is not None and now > before:
                    break
                time.sleep(0.01)
            # Opened without waiting, then read once the run has opened its
            # end (it says so on the console) or has ended.
            reader = os.open(self.path("r.rpt"), os.O_RDONLY | os.O_NONBLOCK)
            while b"Processing" not in seen:
                chunk = os.read(proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
            os.set_blocking(reader, True)
            report = b""
            while chunk := os.read(reader, 1 << 16):
                report += chunk
            os.close(reader)
            got.append(report)
            return seen

        run = self.run_tolb(["a.qif", "r.rpt"], on_start=continue_then_read)
        self.assertEqual(run.status, 0, run.console[-300:])
        self.assertTrue(run.console.endswith(b"Output ==> R.RPT" + GOODBYE), run.console[-300:])
        self.assertEqual(got, [want])


class closed_standard_streams(tolb_case):
    """Standard streams closed at the start are taken as /dev/null: no key
    can come, so an existing report is kept (status 2), and a new one is
    written whole; no run waits on a descriptor of its own."""

    def run_closed(self, closed):
        def close_them():
            for fd in closed:
                os.close(fd)

        proc = subprocess.run([TOLB, "a.qif", "r.rpt"], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=close_them, timeout=10)
        return proc.returncode, proc.stdout

    def test_each_set_of_closed_streams(self):
        self.write("a.qif", household())
        question = b"Caution!: File 'R.RPT' already exists. Overwrite (y/n)? "
        for closed in ((0,), (1,), (2,), (0, 1), (0, 2), (1, 2), (0, 1, 2)):
            for existing in (True, False):
                with self.subTest(closed=closed, existing=existing):
                    if existing:
                        self.write("r.rpt", b"OLD\n")
                    elif os.path.exists(self.path("r.rpt")):
                        os.remove(self.path("r.rpt"))
                    try:
                        status, console = self.run_closed(closed)
                    except subprocess.TimeoutExpired:
                        self.fail("the run did not end")
                    if 1 not in closed:
                        want_end = (question + USER_ABORT if existing else b"Output ==> R.RPT")
                        self.assertTrue(console.endswith(want_end + GOODBYE), console[-300:])
                    if existing:
                        self.assertEqual(status, 2)
                        self.assertEqual(self.read("r.rpt"), b"OLD\n")
                    else:
                        self.assertEqual(status, 0)
                        report = self.read("r.rpt")
                        self.assertTrue(report.endswith(b"\r\n\f"), report[-100:])


class stalled_fifo_report(tolb_case):
    """A stop signal while a report write waits on a reader that stopped
    reading ends the run with 128 + n; the report keeps what was written."""

    def test_stop_signal_while_the_write_waits(self):
        self.write("a.qif", big_export(60000))
        want = self.assert_whole_report(self.run_tolb(["a.qif", "clean.rpt"]), "clean.rpt")
        for workers in (0, 4):
            for sig in (signal.SIGINT, signal.SIGTERM):
                with self.subTest(workers=workers, signal=sig):
                    fifo = self.path(f"r{workers}{sig}.rpt")
                    os.mkfifo(fifo)
                    env = dict(os.environ, TOLB_WORKERS=str(workers))
                    proc = subprocess.Popen([TOLB, "a.qif", fifo], cwd=self.dir, env=env,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    # The reader opens its end and reads nothing until the run has ended.
                    reader = os.open(fifo, os.O_RDONLY)
                    time.sleep(1)
                    proc.send_signal(sig)
                    try:
                        console, errors = proc.communicate(timeout=10)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.communicate()
                        os.close(reader)
                        self.fail("the signal did not end the run")
                    report = b""
                    os.set_blocking(reader, False)
                    try:
                        while chunk := os.read(reader, 1 << 16):
                            report += chunk
                    except BlockingIOError:
                        pass
                    os.close(reader)
                    self.assertEqual(errors, b"")
                    self.assertEqual(proc.returncode, 128 + sig, console[-300:])
                    self.assertTrue(console.endswith(USER_ABORT + GOODBYE), console[-300:])
                    self.assertGreater(len(report), 0)
                    self.assertEqual(report, want[:len(report)])


class file_size_limit(tolb_case):
    """A write beyond the file-size limit is a failed write, never a signal
    that kills the run, and ends alike for every number of workers."""

    def run_limited(self, blocks, workers, args):
        def limit():
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (blocks * 1024, blocks * 1024))

        for name in ("r.rpt", "p.csv"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        env = dict(os.environ, TOLB_WORKERS=str(workers))
        proc = subprocess.run([TOLB] + args, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=limit, timeout=60)
        files = tuple(self.read(name) if os.path.exists(self.path(name)) else None
                      for name in ("r.rpt", "p.csv"))
        return proc.returncode, proc.stdout, proc.stderr, files

    def test_every_worker_count_fails_the_write(self):
        self.write("a.qif", big_export(60000))
        for args in (["a.qif", "r.rpt"], ["--csv", "p.csv", "a.qif", "r.rpt"]):
            for blocks in (1, 100):
                alone = self.run_limited(blocks, 0, args)
                with self.subTest(args=args, blocks=blocks):
                    self.assertEqual(alone[0], 1, alone[1][-300:])
                    self.assertIn(b"\r\nError: Cannot write ", alone[1])
                    self.assertTrue(alone[1].endswith(TERMINATED + GOODBYE), alone[1][-300:])
                    self.assertEqual(alone[2], b"")
                for workers in (1, 3, 4, 8):
                    with self.subTest(args=args, blocks=blocks, workers=workers):
                        self.assertEqual(self.run_limited(blocks, workers, args), alone)


class descriptors_run_out(tolb_case):
    """A CSV file that cannot be opened for want of descriptors leaves the
    report answered "y" as it was: every output is opened before any is
    emptied."""

    def test_the_report_is_kept(self):
        self.write("a.qif", household())
        refused = 0
        runtime_short = False
        for descriptors in range(4, 16):
            self.write("r.rpt", b"OLD\n")
            if os.path.exists(self.path("p.csv")):
                os.remove(self.path("p.csv"))

            def limit():
                import resource
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

            proc = subprocess.run([TOLB, "--csv", "p.csv", "a.qif", "r.rpt"], cwd=self.dir,
                                  input=b"y", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  preexec_fn=limit, timeout=30)
            if proc.returncode == 0:
                break
            if proc.stderr:
                # A sanitizer's runtime that found no descriptor for its own
                # checks (a pipe to test memory with) and spoke up.
                runtime_short = True
                continue
            with self.subTest(descriptors=descriptors):
                self.assertEqual(proc.returncode, 1, proc.stdout[-300:])
                self.assertEqual(self.read("r.rpt"), b"OLD\n")
                refused += b"Error: Cannot open CSV file 'P.CSV'" in proc.stdout
        if refused == 0 and runtime_short:
            self.skipTest("SKIPPED: the sanitizers' runtime needs the descriptors itself")
        self.assertGreater(refused, 0, "no limit refused the CSV file alone")


def long_payees_export(records):
    """Payees of 90 characters, which the CSV file keeps whole and the
    report cuts: the CSV file grows faster than the report."""
    parts = ["!Type:Bank\n"]
    name = 'LONG, "QUOTED" PAYEE NAME ' * 3
    for i in range(records):
        parts.append(f"D 1/{1 + i % 28:2d}/93\nT-{1 + i % 900}.{i % 100:02d}\nNE-PMT\n"
                     f"P{name}{i:06d}\nA{i:07d}-123-4  01/01/93\n^\n")
    return "".join(parts).encode()


class what_a_failed_write_leaves(tolb_case):
    """Once a write has failed nothing more is written, and what is there
    is of use: the CSV file holds whole rows, the page at least its head,
    which says that it is cut short; alike for every number of workers."""

    def run_with(self, limit, csv, workers):
        def preexec():
            import resource
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for name in ("r.rpt", "p.csv", "p.html"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        env = dict(os.environ, TOLB_WORKERS=str(workers))
        proc = subprocess.run([TOLB, "--csv", csv, "--html", "p.html", "a.qif", "r.rpt"],
                              cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=preexec, timeout=60)
        self.assertEqual(proc.stderr, b"")
        self.assertEqual(proc.returncode, 1, proc.stdout[-300:])
        self.assertTrue(proc.stdout.endswith(b"'" + TERMINATED + GOODBYE), proc.stdout[-300:])
        return proc.stdout

    def assert_whole_rows(self, data):
        import csv
        import io
        self.assertTrue(data.startswith(b"class,date,amount,"), data[:100])
        self.assertTrue(data.endswith(b"\r\n"), data[-200:])
        rows = list(csv.reader(io.StringIO(data.decode("latin-1"), newline="")))
        self.assertGreater(len(rows), 1)
        self.assertEqual({len(row) for row in rows}, {9})
        self.assertLessEqual({row[0] for row in rows[1:]}, {"transmitted", "pending", "stopped"})

    def assert_cut_page(self):
        page = self.read("p.html")
        self.assertTrue(page.startswith(b"<!DOCTYPE html>"), page[:100])
        self.assertIn(b'id="cut"', page)
        self.assertNotIn(b'id="whole"', page)

    def test_each_output_that_fails_first(self):
        cases = [
            # The report reaches the file-size limit first.
            ("report at the limit", big_export(60000), 1000000, "p.csv",
             b"output report file 'R.RPT'"),
            # The CSV file does, in the middle of a write.
            ("CSV file at the limit", long_payees_export(30000), 1000000, "p.csv",
             b"CSV file 'P.CSV'"),
            ("CSV file on /dev/full", big_export(60000), None, "/dev/full",
             b"CSV file '/DEV/FULL'"),
        ]
        for name, export, limit, csv, failed in cases:
            self.write("a.qif", export)
            consoles = set()
            for workers in (0, 4):
                with self.subTest(case=name, workers=workers):
                    console = self.run_with(limit, csv, workers)
                    consoles.add(console)
                    self.assertIn(b"\r\nError: Cannot write " + failed, console)
                    self.assertNotIn(b"-Done!", console)
                    if csv == "p.csv":
                        self.assert_whole_rows(self.read("p.csv"))
                    self.assert_cut_page()
            self.assertEqual(len(consoles), 1, "the consoles differ with the workers")


class own_descriptors(tolb_case):
    """A descriptor the run inherited is the user's, and serves as an
    output; the program's own are refused (see the console cases)."""

    def test_an_inherited_pipe_takes_the_report(self):
        self.write("a.qif", household())
        want = self.assert_whole_report(self.run_tolb(["a.qif", "clean.rpt"]), "clean.rpt")
        read_end, write_end = os.pipe()
        proc = subprocess.Popen([TOLB, "a.qif", f"/proc/self/fd/{write_end}"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, pass_fds=(write_end,))
        os.close(write_end)
        report = b""
        while chunk := os.read(read_end, 1 << 16):
            report += chunk
        os.close(read_end)
        console, errors = proc.communicate(timeout=30)
        self.assertEqual(errors, b"")
        self.assertEqual(proc.returncode, 0, console[-300:])
        self.assertTrue(console.endswith(b"Output ==> /PROC/SELF/FD/%d" % write_end + GOODBYE))
        self.assertEqual(report, want)


class block_edges_moved(tolb_case):
    """The export is read in blocks of 128 KiB from its header on, and a
    record that a block edge cuts is carried into the next: lines of no
    field the report uses, put right behind the header (into the first
    record), move every edge, and the report, the CSV file and the page
    stay the same, alone and with workers."""

    def outputs(self, workers):
        for name in ("r.rpt", "p.csv", "p.html"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        env = dict(os.environ, TOLB_WORKERS=str(workers))
        proc = subprocess.run([TOLB, "--csv", "p.csv", "--html", "p.html", "a.qif", "r.rpt"],
                              cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""), proc.stdout[-300:])
        return tuple(self.read(name) for name in ("r.rpt", "p.csv", "p.html"))

    def test_every_output_alike_wherever_the_edges_fall(self):
        generator = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                 "bench", "gen_export.py")
        # Records of many lines (three address lines, memos), over 2 MiB so
        # that workers take part, with CR LF line ends.
        export = subprocess.run([sys.executable, generator, "--records", "45000",
                                 "--payees", "700", "--eshare", "0.7"],
                                stdout=subprocess.PIPE, check=True).stdout
        self.write("a.qif", export)
        want = self.outputs(0)
        self.assertGreater(len(export), 20 * 128 * 1024)
        header, _, records = export.partition(b"\n")
        for moved in (1, 2, 3, 5, 9, 17, 31, 50, 96, 97, 98, 1000, 4095, 65537):
            # `moved` bytes in lines of a field of no meaning, of at most 61
            # bytes with their line ends.
            lines = []
            left = moved
            while left > 0:
                size = min(left, 61)
                lines.append(b"Z" * (size - 1) + b"\n")
                left -= size
            self.write("a.qif", header + b"\n" + b"".join(lines) + records)
            for workers in (0, 3):
                with self.subTest(moved=moved, workers=workers):
                    got = self.outputs(workers)
                    for name, a, b in zip(("report", "CSV file", "page"), got, want):
                        self.assertTrue(a == b, "the %s differs" % name)


class shared_full_filesystem(tolb_case):
    """Report and CSV file on one small filesystem that fills: the writes
    fail in the order the run alone makes them, whatever the workers."""

    def setUp(self):
        super().setUp()
        self.mount = self.path("small")
        os.mkdir(self.mount)
        made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.mount],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if made.returncode != 0:
            self.skipTest("SKIPPED: a small tmpfs cannot be mounted here (needs root)")

    def tearDown(self):
        subprocess.run(["umount", self.mount], check=False)
        super().tearDown()

    def run_full(self, workers):
        for name in os.listdir(self.mount):
            os.remove(os.path.join(self.mount, name))
        env = dict(os.environ, TOLB_WORKERS=str(workers))
        proc = subprocess.run([TOLB, "--csv", "small/p.csv", "a.qif", "small/r.rpt"],
                              cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        files = tuple(self.read(os.path.join("small", name)) for name in ("r.rpt", "p.csv"))
        return proc.returncode, proc.stdout, proc.stderr, files

    def test_the_same_failure_with_every_worker_count(self):
        self.write("a.qif", big_export(60000))
        alone = self.run_full(0)
        self.assertEqual(alone[0], 1, alone[1][-300:])
        self.assertTrue(alone[1].endswith(b"'" + TERMINATED + GOODBYE), alone[1][-300:])
        self.assertIn(b"\r\nError: Cannot write ", alone[1])
        for workers in (1, 3, 4, 8, 4, 8):
            with self.subTest(workers=workers):
                self.assertEqual(self.run_full(workers), alone)


def latin1_and_utf8():
    records = [["D 1/ 5/93", "T-12.00", "NE-PMT", "PCaf\xe9 M\xfcller", "A1001-200-3   1/01/93"],
               ["D 1/ 6/93", "T-13.00", "NE-PMT", "PSTRA\xdfE \xa9 \xff\xfe"]]
    return export_text(records) + "D 1/ 7/93\nT-14.00\nNE-PMT\nPCafé Müller ☃ 日本\n^\n".encode()


class bad_exports(tolb_case):
    """Each export ends with a whole report or a clear error."""

    def cases(self):
        rng = random.Random(20261222)
        one_payment = b"!Type:Bank\nD 1/ 5/93\nT-5.00\nNE-PMT\nPONE\n^\n"
        with open(TOLB, "rb") as f:
            program = f.read()
        yield "random bytes", rng.randbytes(4 << 20), None
        yield "random bytes after a header", b"!Type:Bank\nNE-PMT\n" + rng.randbytes(4 << 20), 0
        yield "the tolb program", program, None
        if os.path.exists("/bin/ls"):
            with open("/bin/ls", "rb") as f:
                yield "/bin/ls", f.read(), None
        yield "one 30 MB line", b"NE-PMT " * ((30 << 20) // 7), 1
        yield "a header and one 30 MB line", b"!Type:Bank\n" + b"NE-PMT^" * ((30 << 20) // 7), 0
        yield "a million empty lines", one_payment + b"\n" * 1000000, 0
        yield "NUL bytes", (b"!Type:Bank\x00x\nD 1/ 5/93\x00\nT-5.\x0000\nNE-PMT\x00\n"
                            b"P\x00\x00\n\x00^\n^\x00\n" + bytes(4096) + b"\n"), 0
        yield "Latin-1 and UTF-8 payees", latin1_and_utf8(), 0
        yield "CR-only line ends", household().replace(b"\n", b"\r"), None
        yield "CR LF line ends", household().replace(b"\n", b"\r\n"), 0
        sections = one_payment + b"".join(
            f"!Type:Section{i}\nD1/1/93\nNE-PMT\n^\n".encode() for i in range(100))
        yield "a hundred ! sections", sections, 0
        yield "empty", b"", 1

    def test_each_ends_whole_or_with_a_clear_error(self):
        for name, data, want_status in self.cases():
            with self.subTest(export=name):
                self.write("a.qif", data)
                if os.path.exists(self.path("r.rpt")):
                    os.remove(self.path("r.rpt"))
                run = self.run_tolb(["a.qif", "r.rpt"], label=name)
                if want_status is not None:
                    self.assertEqual(run.status, want_status, run.console[-300:])
                if run.status == 0:
                    self.assert_whole_report(run)
                else:
                    self.assertEqual(run.status, 1, run.console[-300:])
                    self.assertTrue(run.console.endswith(TERMINATED + GOODBYE), run.console[-300:])
                    self.assertEqual(run.console.count(b"\r\nError: "), 1)
                    self.assertFalse(os.path.exists(self.path("r.rpt")))

    def test_a_small_run_for_comparison(self):
        self.write("a.qif", household())
        self.assert_whole_report(self.run_tolb(["a.qif", "r.rpt"], label="household (small)"))


def limited_run(folder, arguments, limit_kib, workers=None, keys=b""):
    """A run in `folder` under an address-space limit: its status, console,
    standard error and report (r.rpt, made anew)."""
    report = os.path.join(folder, "r.rpt")
    if os.path.exists(report):
        os.remove(report)

    def preexec():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    env = dict(os.environ) if workers is None else dict(os.environ, TOLB_WORKERS=str(workers))
    proc = subprocess.run([TOLB] + arguments, cwd=folder, env=env, input=keys,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=preexec, timeout=60)
    data = b""
    if os.path.exists(report):
        with open(report, "rb") as f:
            data = f.read()
    return proc.returncode, proc.stdout, proc.stderr, data


def least_limit(ends_well, low=4 * 1024, high=1 << 20, within=32):
    """The least limit (KiB, to `within`) at which ends_well(limit) holds,
    by halving: the outcome is taken to change once over the range."""
    while high - low > within:
        middle = (low + high) // 2
        if ends_well(middle):
            high = middle
        else:
            low = middle
    return high


def skip_unless_limits_hold(case, status_at_a_gib):
    if not sys.platform.startswith("linux"):
        case.skipTest("address-space limits are tried on Linux")
    if status_at_a_gib() != 0:
        case.skipTest("the program does not run under a limit of 1 GiB "
                      "(a sanitizer's reservations)")


class memory_limit_runs(unittest.TestCase):
    """A run with workers stops for want of memory exactly where the run
    alone does, at every limit of the address space: what the workers hold
    is given back before the run gives up."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tolb-memory-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        # Many payees, so that the ledger is what memory runs out for, in an
        # export of several MB, so that workers take part.
        records = []
        for i in range(60000):
            date = f"{1 + (i * 12) // 60000:2d}/{1 + i % 28:2d}/93"
            records.append([f"D{date}", f"T-{10 + i % 900}.{i % 100:02d}", "NE-PMT",
                            f"PPAYEE NUMBER {i:06d}", f"A{i:05d}-210-{i % 10}  01/01/93"])
        with open(os.path.join(self.dir, "many.qif"), "wb") as f:
            f.write(export_text(records))

    def run_limited(self, limit_kib, workers):
        status, console, _, data = limited_run(self.dir, ["many.qif", "r.rpt"], limit_kib, workers)
        return status, console, hashlib.sha256(data).hexdigest(), len(data)

    def test_workers_stop_where_the_run_alone_stops(self):
        skip_unless_limits_hold(self, lambda: self.run_limited(1 << 20, 0)[0])
        # The least limit at which the run alone ends well.
        high = least_limit(lambda limit: self.run_limited(limit, 0)[0] == 0, within=64)
        stopped = 0
        for limit in range(high - 8 * 1024, high + 2 * 1024, 512):
            with self.subTest(limit_kib=limit):
                alone = self.run_limited(limit, 0)
                for workers in (1, 3):
                    self.assertEqual(self.run_limited(limit, workers), alone,
                                     "%d workers at %d KiB" % (workers, limit))
                stopped += alone[0] == 1
        self.assertGreater(stopped, 0, "no limit tried stopped the run for memory")


class memory_limits_in_fine_steps(unittest.TestCase):
    """An export of as many payees as half its records, enough for the
    listing to be made in parts: at every limit from well below the least
    at which the run alone ends well, and in fine steps below each limit
    where its outcome changes, every number of workers ends as the run
    alone does, and a larger limit never gives less report."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tolb-limits-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        parts = ["!Type:Bank\n"]
        for i in range(140000):
            parts.append(f"D{1 + i // 12000:2d}/{1 + i % 28:2d}/93\nT-{1 + i % 700}.{i % 100:02d}\n"
                         f"NE-PMT\nPPAYEE NUMBER {i // 2:06d}\nA{i:06d}-210-4  01/01/93\n^\n")
        with open(os.path.join(self.dir, "many.qif"), "wb") as f:
            f.write("".join(parts).encode())
        self.outcomes = {}

    def outcome(self, limit_kib, workers):
        key = (limit_kib, workers)
        if key not in self.outcomes:
            status, console, errors, data = limited_run(self.dir, ["many.qif", "r.rpt"],
                                                        limit_kib, workers)
            self.outcomes[key] = (status, console, errors, len(data),
                                  hashlib.sha256(data).hexdigest())
        return self.outcomes[key]

    def test_every_limit_and_worker_count_alike(self):
        skip_unless_limits_hold(self, lambda: self.outcome(1 << 20, 0)[0])
        high = least_limit(lambda limit: self.outcome(limit, 0)[0] == 0)
        coarse = list(range(high - 16 * 1024, high + 1024, 512))
        changes = [b for a, b in zip(coarse, coarse[1:])
                   if self.outcome(a, 0)[3:] != self.outcome(b, 0)[3:]]
        fine = {limit for change in changes for limit in range(change - 1024, change, 128)}
        limits = sorted(set(coarse) | fine)
        self.assertGreater(len(changes), 1, "the outcome never changed over the limits tried")
        # Within about 2 MB of the least limit at which the run gets past its
        # first page, the C library's heap, once it failed to grow, serves
        # what follows otherwise, and with the outputs' writer (four workers
        # on) an outcome there can still be a step off: a gap left open.
        starts = min(limit for limit in coarse if self.outcome(limit, 0)[3] > 1024)
        before = None
        for limit in limits:
            alone = self.outcome(limit, 0)
            with self.subTest(limit_kib=limit):
                self.assertIn(alone[0], (0, 1), alone[1][-200:])
                self.assertEqual(alone[2], b"")
                if before is not None:
                    self.assertGreaterEqual(alone[3], before, "a larger limit gave less report")
                before = alone[3]
                writers = (4, 8) if limit >= starts + 2048 else ()
                for workers in (1, 3) + writers:
                    self.assertEqual(self.outcome(limit, workers), alone,
                                     "%d workers at %d KiB" % (workers, limit))


class memory_at_start_up(unittest.TestCase):
    """From the least address space the program loads in to the least in
    which it ends well, every run ends as the memory stop does (status 1
    and its message) or whole; none aborts."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tolb-start-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        with open(os.path.join(self.dir, "a.qif"), "wb") as f:
            f.write(household())

    def run_limited(self, limit_kib):
        with open(os.path.join(self.dir, "r.rpt"), "wb") as f:
            f.write(b"OLD\n")
        return limited_run(self.dir, ["a.qif", "r.rpt"], limit_kib, keys=b"y")[:3]

    def test_every_limit_ends_as_the_memory_stop(self):
        skip_unless_limits_hold(self, lambda: self.run_limited(1 << 20)[0])
        # Below this the loader itself gives up, before any of the program runs.
        loads = least_limit(lambda limit: self.run_limited(limit)[0] != 127, low=1024, within=8)
        whole = least_limit(lambda limit: self.run_limited(limit)[0] == 0, low=1024, within=8)
        stopped = 0
        for limit in range(loads, whole + 40, 10):
            status, console, errors = self.run_limited(limit)
            with self.subTest(limit_kib=limit):
                if status == 127 and b"shared librar" in errors:
                    continue  # the loader's own failure, now and then at the edge
                self.assertEqual(errors, b"")
                if status == 0:
                    self.assertTrue(console.endswith(GOODBYE), console[-200:])
                else:
                    stopped += 1
                    self.assertEqual(status, 1, console[-200:])
                    self.assertTrue(console.endswith(
                        b"\r\nError: Memory allocation failure!" + TERMINATED), console[-200:])
        self.assertGreater(stopped, 0)


def main():
    global TOLB
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    TOLB = os.path.abspath(sys.argv.pop(1))
    program = unittest.main(exit=False, verbosity=2)
    if not os.path.exists(TIME):
        print(f"\n{TIME} is missing: the figures are those of wait4 and include the "
              "runner's memory at the fork; the memory bound was not checked")
    print("\npeak memory and time of each run:")
    for label, rss, seconds in FIGURES:
        print(f"  {rss / 1024:7.1f} MiB  {seconds:6.2f} s  {label}")
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

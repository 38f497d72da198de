#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real tolb binary over golden cases and compares the whole report
and the whole console output with the expected files.

Usage:
  run_golden_cases.py PATH_TO_TOLB CASE_DIR...
  run_golden_cases.py PATH_TO_TOLB --example EXPORT EXPECTED_REPORT

A case folder holds:
  export.qif    the export, copied into a fresh temporary directory;
  args          optional, the arguments after the program name, one a line
                (default: the single argument "export.qif");
  expected.rpt  the whole report, CR LF line ends and form feeds included;
  expected.out  the whole console output;
  expected.csv  optional, the whole CSV file the args name with "--csv";
                it is also read back with Python's csv module, and its rows
                must be the report's detail lines, one for one, with their
                dates and amounts.

The report carries today's date, so in the expected report "@DATE@" stands
for the date of the detail page headers ("%2d/%2d/%02d": month, day,
two-digit year) and "@TODAY@" for the date of the summary headers
("%2d/%2d/%2d"). A run that passes midnight may show either day.

--example runs a bundled example export with one argument; its console is
the console of any normal run with the default report.
"""

import csv
import datetime
import difflib
import io
import re
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_text import BANNER, DEFAULT_REPORT, scan, normal_end  # noqa: E402

OPTIONS = ("/x", "/X")


def two_digit_year(year):
    return year - 1900 if 1900 <= year <= 1999 else year - 2000


def with_dates(text, day):
    year = two_digit_year(day.year)
    detail = b"%2d/%2d/%02d" % (day.month, day.day, year)
    summary = b"%2d/%2d/%2d" % (day.month, day.day, year)
    return text.replace(b"@DATE@", detail).replace(b"@TODAY@", summary)


def split_options(args):
    """The CSV file a command line names, and the arguments after the
    options."""
    csv_path = None
    while args and args[0] in ("--csv", "--"):
        if args[0] == "--":
            return csv_path, args[1:]
        csv_path, args = args[1], args[2:]
    return csv_path, args


def report_path(args):
    """The report a command line writes: the second argument unless it is
    the option of two arguments."""
    _, args = split_options(args)
    if len(args) >= 2 and not (len(args) == 2 and args[1] in OPTIONS):
        return args[1]
    return "Tolb.rpt"


# A detail line: a date with day and year, then the amount; a subtotal line
# begins with a month key and "$", a page header with today's date ends in
# its page number, and the continuation line of a stopped payment begins
# with blanks.
DETAIL = re.compile(rb"^ ?(\d{1,2}/ ?\d{1,2}['/]\d{2,4}) +(\S+) ")


def check_csv_against_report(csv_bytes, report):
    """The rows read back: one per detail line of the report, in order, with
    its amount, and a date wherever the line shows a readable one."""
    problems = []
    rows = list(csv.reader(io.StringIO(csv_bytes.decode("latin-1"), newline="")))
    if not rows or rows[0] != ["class", "date", "amount", "cleared", "payee",
                               "confirmation", "transmitted_on", "lead_days",
                               "stop_note"]:
        return ["CSV header row is %r" % (rows[:1],)]
    rows = rows[1:]
    lines = [DETAIL.match(line) for line in report.split(b"\r\n")
             if b"Page" not in line]
    lines = [m for m in lines if m and m.group(2) != b"$"]
    if len(rows) != len(lines):
        return ["CSV holds %d rows, the report %d detail lines" % (len(rows), len(lines))]
    for row, line in zip(rows, lines):
        if len(row) != 9:
            problems.append("CSV row of %d fields: %r" % (len(row), row))
            continue
        if row[2].encode("latin-1") != line.group(2):
            problems.append("CSV amount %r, report %r" % (row[2], line.group(2)))
        if row[1]:
            year, month, day = (int(x) for x in row[1].split("-"))
            shown = line.group(1).decode("latin-1")
            fields = re.split(r"[/']", shown)
            if (int(fields[0]) != month or int(fields[1]) != day
                    or year % 100 != int(fields[2]) % 100):
                problems.append("CSV date %r, report %r" % (row[1], shown))
    return problems


def diff(expected, actual, label):
    want = expected.decode("latin-1").split("\n")
    got = actual.decode("latin-1").split("\n")
    lines = difflib.unified_diff([repr(s) for s in want], [repr(s) for s in got],
                                 "expected " + label, "actual " + label,
                                 lineterm="", n=2)
    return "\n".join(list(lines)[:80])


def run_one(tolb, export_bytes, args, expected_report, expected_out, expected_csv=None):
    """Runs tolb in a fresh directory; returns a list of problems."""
    problems = []
    root = tempfile.mkdtemp(prefix="tolb_golden_")
    try:
        csv_path, positional = split_options(args)
        export = os.path.join(root, positional[0])
        with open(export, "wb") as f:
            f.write(export_bytes)
        env = {"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        before = datetime.date.today()
        with open(os.devnull, "rb") as devnull:
            proc = subprocess.run([tolb] + args, cwd=root, env=env,
                                  stdin=devnull, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
        after = datetime.date.today()
        days = [before] if before == after else [before, after]

        if proc.returncode != 0:
            problems.append("exit status %d, expected 0" % proc.returncode)
        if proc.stderr:
            problems.append("wrote to standard error: %r" % proc.stderr[:500])
        if proc.stdout != expected_out:
            problems.append("console differs\n" +
                            diff(expected_out, proc.stdout, "console"))
        with open(export, "rb") as f:
            if f.read() != export_bytes:
                problems.append("the export was changed")
        path = os.path.join(root, report_path(args))
        if not os.path.isfile(path):
            problems.append("no report at %s" % report_path(args))
        else:
            with open(path, "rb") as f:
                actual = f.read()
            if all(actual != with_dates(expected_report, d) for d in days):
                problems.append("report differs\n" + diff(
                    with_dates(expected_report, days[-1]), actual, "report"))
            if expected_csv is not None:
                csv_file = os.path.join(root, csv_path or "")
                if not csv_path or not os.path.isfile(csv_file):
                    problems.append("no CSV file at %s" % csv_path)
                else:
                    with open(csv_file, "rb") as f:
                        got = f.read()
                    if got != expected_csv:
                        problems.append("CSV differs\n" + diff(expected_csv, got, "CSV"))
                    problems += check_csv_against_report(got, actual)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return problems


def read(path, default=None):
    if default is not None and not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


def run_case_dir(tolb, case_dir):
    args_text = read(os.path.join(case_dir, "args"), b"export.qif\n")
    args = [a for a in args_text.decode("utf-8").split("\n") if a != ""]
    expected_csv = os.path.join(case_dir, "expected.csv")
    return run_one(tolb, read(os.path.join(case_dir, "export.qif")), args,
                   read(os.path.join(case_dir, "expected.rpt")),
                   read(os.path.join(case_dir, "expected.out")),
                   read(expected_csv) if os.path.exists(expected_csv) else None)


def run_example(tolb, export_path, expected_path):
    name = os.path.basename(export_path)
    console = (BANNER + DEFAULT_REPORT + scan(name.upper().encode())
               + normal_end(b"Tolb.rpt"))
    return run_one(tolb, read(export_path), [name], read(expected_path),
                   console)


def main():
    argv = sys.argv[1:]
    if not argv:
        sys.stderr.write(__doc__)
        return 2
    tolb = os.path.abspath(argv[0])
    if len(argv) == 4 and argv[1] == "--example":
        runs = [(argv[2], lambda: run_example(tolb, argv[2], argv[3]))]
    else:
        runs = [(d, lambda d=d: run_case_dir(tolb, d)) for d in argv[1:]]
    failed = 0
    for label, run in runs:
        problems = run()
        if problems:
            failed += 1
            print("FAIL: %s" % label)
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            print("ok:   %s" % label)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

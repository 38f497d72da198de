#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real tolb binary over one generated export written with its
dates in three forms: padded (" 1/ 5/93"), without padding as programs of
today write them ("1/5/93") and ISO ("1993-01-05"), each alone and with
workers. Whatever the form, the run must read the same dates: the CSV file
is the same byte for byte, and so are the lead times, the month blocks (their
labels but for padding), the day count and the summary pages of the report,
and the dates on the web page.

Usage: run_date_forms.py PATH_TO_TOLB PATH_TO_GEN_EXPORT
"""

import os
import re
import subprocess
import sys
import tempfile

FORMS = ("padded", "unpadded", "iso")
# More than 2 MiB, so that the workers take part.
RECORDS = "40000"


def run(tolb, workdir, form, workers):
    tag = "%s-%d" % (form, workers)
    paths = {kind: os.path.join(workdir, "%s.%s" % (tag, kind))
             for kind in ("rpt", "csv", "html")}
    env = dict(os.environ, LC_ALL="C", TOLB_WORKERS=str(workers))
    with open(os.devnull, "rb") as stdin:
        result = subprocess.run(
            [tolb, "--csv", paths["csv"], "--html", paths["html"],
             os.path.join(workdir, form + ".qif"), paths["rpt"]],
            stdin=stdin, capture_output=True, env=env, cwd=workdir)
    if result.returncode != 0:
        raise AssertionError("%s: status %d\n%r" % (tag, result.returncode,
                                                    result.stdout))
    with open(paths["rpt"], "rb") as f:
        report = f.read().decode("latin-1")
    with open(paths["csv"], "rb") as f:
        csv = f.read()
    with open(paths["html"], "rb") as f:
        page = f.read().decode("utf-8")
    return report, csv, page


def readings(report, page):
    """What the run read from the dates, apart from how they are printed."""
    lines = report.split("\r\n")
    months = [line[:6].strip() + "|" + line[6:]
              for line in lines if "Pymts:" in line and "Fee:" in line]
    # The lead time ends each detail line with transmission data.
    leads = [line.split()[-1] for line in lines
             if re.match(r"^.{8,10} .{9}.{2}  .{27}  \S+ +\S+ +-?\d+$", line)]
    summary = report[report.index("Electronic Payments Summary"):]
    summary = [line for line in summary.split("\r\n") if " Through " not in line]
    page_dates = re.findall(r"<td[^>]*>(\d{4}-\d{2}-\d{2})</td>", page)
    return dict(months=months, leads=leads, summary=summary,
                page_dates=page_dates)


def main():
    tolb, generator = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tolb-dates-") as workdir:
        for form in FORMS:
            subprocess.run([sys.executable, generator, "--records", RECORDS,
                            "--dates", form, "--output",
                            os.path.join(workdir, form + ".qif")], check=True)
        want = None
        for form in FORMS:
            for workers in (0, 3):
                report, csv, page = run(tolb, workdir, form, workers)
                got = dict(readings(report, page), csv=csv)
                if want is None:
                    want = got
                    assert len(got["months"]) > 12, got["months"][:3]
                    assert len(got["leads"]) > 1000, len(got["leads"])
                    assert len(got["page_dates"]) > 1000, len(got["page_dates"])
                    assert b",19" in csv and b",20" in csv
                    continue
                for key in want:
                    ok = got[key] == want[key]
                    print("%-4s %-9s workers %d: %s" % ("ok" if ok else "FAIL",
                                                        form, workers, key))
                    failures += not ok
    print("%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

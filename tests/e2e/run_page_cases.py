#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every figure of the web page checked against the report of the same run.

Usage: run_page_cases.py PATH_TO_TOLB EXAMPLE_EXPORT GEN_EXPORT_PY

Each export runs with --html, with and without /x, alone and with workers:
the page's month table and both charts (the bars' figures, heights and
places), its headline figures, its payee table and its usage notes must be
what the report shows, and each month's fee what the fee plan gives for its
payments. The pages of one export must be alike whatever the workers.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PLOT_TOP = 28.0
PLOT_HEIGHT = 200.0
BASE = PLOT_TOP + PLOT_HEIGHT
PAGE_MONTHS = 1200

SUBTOTAL = re.compile(r"^(.{5})   \$ *(-?[\d.]+)    Pymts: *(\d+)      Fee: \$ *([\d.]+)"
                      r"      Per Pymt Cost: \$(-?[\d.]+)\r$")
LISTING_LINE = re.compile(r"^(.{26}) {3,}(\d+) +(-?[\d.]+)\r$")
LISTING_TOTAL = re.compile(r"^Payees: (\d+)\s+Electronic Pymts: (\d+)\s+\$ *(-?[\d.]+)\r$")
# A detail line with transmission data ends with its date and lead time.
LEAD_LINE = re.compile(r"^[ \d]\d/[ \d]\d/\d\d .* [ \d]\d/\d\d/\d\d +(-?\d+)\r$")
BAR = re.compile(r'<rect class="(paid|fee|lead)" x="([\d.]+)" y="([\d.]+)" width="[\d.]+" '
                 r'height="([\d.]+)"><title>([^<]*)</title></rect>')
MONTH_TITLE = re.compile(r"^(.*): paid \$(-?[\d.]+) in (\d+) payments?; estimated fee "
                         r"\$([\d.]+), \$(-?[\d.]+) a payment$")
LEAD_TITLE = re.compile(r"^(&lt;0|\d+\+?) days?: (\d+) payments?$")


def round_top(value):
    """The axis's end: the least of 1, 2 and 5 times a power of ten that
    is at least the largest figure."""
    if value <= 0:
        return 1.0
    power = 10.0 ** len(str(int(value))) / 10.0 if value >= 1 else 10.0 ** -1
    while power > value:
        power /= 10.0
    for step in (1.0, 2.0, 5.0, 10.0):
        if step * power >= value - 1e-9:
            return step * power
    return 10.0 * power


def fee_of(payments, extra):
    """The fee plan: a base fee for the first 20 payments, $3.50 for each
    started 10 beyond them."""
    beyond = max(0, payments - 20)
    return (12.95 if extra else 9.95) + 3.50 * ((beyond + 9) // 10)


def table(page, name):
    start = page.index('<table id="%s">' % name)
    return page[start:page.index("</table>", start)]


def cells(row):
    return [re.sub(r"<[^>]+>", "", c) for c in re.findall(r"<t[dh][^>]*>(.*?)</t[dh]>", row)]


def rows_of(html):
    """The rows of a table's body and foot."""
    if "</thead>" in html:
        html = html[html.index("</thead>"):]
    return [cells(r) for r in re.findall(r"<tr>(.*?)</tr>", html)]


def unescape(text):
    return (text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            .replace("&#39;", "'").replace("&amp;", "&"))


class checker:
    def __init__(self, name):
        self.name = name
        self.problems = []

    def equal(self, got, want, what):
        if got != want:
            if isinstance(got, list) and isinstance(want, list):
                at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                          min(len(got), len(want)))
                got = "%d items, at %d: %r" % (len(got), at, got[at:at + 2])
                want = "%d items, at %d: %r" % (len(want), at, want[at:at + 2])
            self.problems.append("%s: %s: page %r, report %r" % (self.name, what, got, want))

    def near(self, got, want, what, within=0.051):
        if abs(got - want) > within:
            self.problems.append("%s: %s: %r, want %r" % (self.name, what, got, want))


def check_months(c, report_lines, page, extra):
    subtotals = [m.groups() for m in map(SUBTOTAL.match, report_lines) if m]
    if not subtotals:
        c.problems.append("%s: no subtotal block in the report" % c.name)
        return
    month_rows = [r for r in rows_of(table(page, "months")) if len(r) == 5]
    every = subtotals
    # The page keeps the first months of a century; a line counts the rest.
    subtotals = every[:PAGE_MONTHS]
    c.equal([tuple(r) for r in month_rows], [tuple(s) for s in subtotals], "month table")
    left_out = re.search(r"(\d+) later months are left out here", page)
    c.equal(int(left_out.group(1)) if left_out else 0, len(every) - len(subtotals),
            "months left out")
    for label, _, count, fee, _ in every:
        c.near(float(fee), fee_of(int(count), extra), "fee of %s (%s payments)" % (label, count),
               0.001)
    chart = page[page.index('id="months-chart-title"'):page.index('id="lead-chart-title"')]
    bars = BAR.findall(chart)
    paid = [b for b in bars if b[0] == "paid"]
    fees = [b for b in bars if b[0] == "fee"]
    c.equal(len(paid), len(subtotals), "paid bars")
    c.equal(len(fees), len(subtotals), "fee bars")
    paid_top = round_top(max(max(float(s[1]) for s in subtotals), 0.0))
    fee_top = round_top(max(float(s[3]) for s in subtotals))
    for i, (s, p, f) in enumerate(zip(subtotals, paid, fees)):
        title = MONTH_TITLE.match(unescape(p[4]))
        if not title:
            c.problems.append("%s: month bar title %r" % (c.name, p[4]))
            continue
        c.equal(title.groups(), s, "month bar's figures")
        c.equal(f[4], p[4], "fee bar's figures")
        for kind, bar, value, top in (("paid", p, float(s[1]), paid_top),
                                      ("fee", f, float(s[3]), fee_top)):
            x, y, height = float(bar[1]), float(bar[2]), float(bar[3])
            want = max(PLOT_HEIGHT * max(value, 0.0) / top, 1.0)
            c.near(height, want, "%s bar height of %s" % (kind, s[0]))
            c.near(y + height, BASE, "%s bar of %s stands on the base line" % (kind, s[0]))
        # Each month in its own slot, in the report's order.
        c.near(float(p[1]), 70.0 + 40.0 * i + 6.0, "place of %s's bar" % s[0])
    fees_cents = sum(round(float(s[3]) * 100) for s in every)
    headline = dict((n, f) for f, n in re.findall(
        r'<span class="figure">([^<]*)</span><span class="name">([^<]*)</span>', page))
    c.equal(headline.get("estimated fees"), "$%d.%02d" % divmod(fees_cents, 100),
            "headline fees")


def check_leads(c, report_lines, page):
    leads = [int(m.group(1)) for m in map(LEAD_LINE.match, report_lines) if m]
    chart = page[page.index('id="lead-chart-title"'):]
    bars = BAR.findall(chart[:chart.index("</svg>")])
    counts = {}
    for lead in leads:
        key = "&lt;0" if lead < 0 else (str(lead) if lead < 14 else "14+")
        counts[key] = counts.get(key, 0) + 1
    shown = {}
    most = 0
    for bar in bars:
        title = LEAD_TITLE.match(bar[4])
        if not title:
            c.problems.append("%s: lead bar title %r" % (c.name, bar[4]))
            continue
        label = title.group(1)
        if label == "14" and max(leads, default=0) > 14:
            label = "14+"
        shown[label] = int(title.group(2))
        most = max(most, int(title.group(2)))
    c.equal({k: v for k, v in shown.items() if v}, counts, "payments by lead time")
    top = round_top(max(most, 4))
    for bar in bars:
        payments = int(LEAD_TITLE.match(bar[4]).group(2)) if LEAD_TITLE.match(bar[4]) else 0
        want = max(PLOT_HEIGHT * payments / top, 1.0)
        c.near(float(bar[3]), want, "lead bar height (%s)" % bar[4])
        c.near(float(bar[2]) + float(bar[3]), BASE, "lead bar on the base line (%s)" % bar[4])


def check_listing_and_notes(c, report_lines, report, page):
    listing = [m.groups() for m in map(LISTING_LINE.match, report_lines) if m]
    payee_rows = [r for r in rows_of(table(page, "payees")) if len(r) == 3]
    body = [(unescape(r[0]), r[1], r[2]) for r in payee_rows if not r[0].startswith("Payees: ")]
    c.equal(body, [(n.rstrip(), p, a) for n, p, a in listing], "payee table")
    total = next((m.groups() for m in map(LISTING_TOTAL.match, report_lines) if m), None)
    foot = next((r for r in payee_rows if r[0].startswith("Payees: ")), None)
    if total and foot:
        c.equal((foot[0][len("Payees: "):], foot[1], foot[2]), total, "payee totals")
    headline = dict((n, f) for f, n in re.findall(
        r'<span class="figure">([^<]*)</span><span class="name">([^<]*)</span>', page))
    if total:
        c.equal(headline.get("paid"), "$" + total[2], "headline paid")
    pending = report.count("<Not Transmitted>")
    c.equal(int(headline.get("pending", -1)), pending, "headline pending")
    if total:
        c.equal(int(headline.get("payments transmitted", -1)), int(total[1]) - pending,
                "headline transmitted")
    c.equal(int(headline.get("stopped", -1)), report.count("Data Prior To Stop Pymt"),
            "headline stopped")
    notes = {r[0]: r[1] for r in rows_of(table(page, "notes")) if len(r) == 2}
    wanted = {
        "Number of records scanned": r"Number of records scanned: +(\d+) QIF records",
        "Average xmit-to-payment lead-time": r"Average Xmit-To-Payment Lead-Time : +(-?\d+) days",
        "Minimum lead-time": r"Minimum Lead-Time : +(-?\d+) days",
        "Maximum lead-time": r"Maximum Lead-Time : +(-?\d+) days",
        "Average E-PMT": r"Average  E-PMT  : \$ +(-?[\d.]+)",
        "Largest E-PMT": r"Largest E-PMT : \$ +(-?[\d.]+)",
    }
    for name, pattern in wanted.items():
        found = re.search(pattern, report)
        if found and name in notes:
            c.equal(re.search(r"-?[\d.]+", notes[name]).group(0), found.group(1), name)
        else:
            c.problems.append("%s: %s missing" % (c.name, name))
    lead = headline.get("lead time min / avg / max, days")
    if lead:
        c.equal(lead, "%s / %s / %s" % tuple(
            re.search(wanted[n], report).group(1) for n in (
                "Minimum lead-time", "Average xmit-to-payment lead-time", "Maximum lead-time")),
            "headline lead times")


def run(tolb, folder, export, extra, workers):
    for name in ("r.rpt", "p.html"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    env = dict(os.environ, TOLB_WORKERS=str(workers), LC_ALL="C")
    args = [tolb, "--html", "p.html", export, "r.rpt"] + (["/x"] if extra else [])
    done = subprocess.run(args, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise RuntimeError("%s ended with %d: %r" % (args, done.returncode, done.stdout[-300:]))
    with open(os.path.join(folder, "r.rpt"), encoding="latin-1", newline="") as f:
        report = f.read()
    with open(os.path.join(folder, "p.html"), encoding="utf-8") as f:
        page = f.read()
    return report, page


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tolb, example, generator = (os.path.abspath(a) for a in sys.argv[1:])
    folder = tempfile.mkdtemp(prefix="tolb-page-")
    problems = []
    try:
        made = os.path.join(folder, "made.qif")
        # Several blocks of the export and many months, so that the months
        # are made ahead by the workers too.
        subprocess.run([sys.executable, generator, "--records", "40000", "--payees", "400",
                        "--lf", "--output", made], check=True)
        for export in (example, made):
            for extra in (False, True):
                pages = set()
                for workers in (0, 3):
                    name = "%s%s, %d workers" % (os.path.basename(export),
                                                  " /x" if extra else "", workers)
                    report, page = run(tolb, folder, export, extra, workers)
                    pages.add(re.sub(r"\d{4}-\d\d-\d\d</dd>", "", page))
                    c = checker(name)
                    lines = report.split("\n")
                    check_months(c, lines, page, extra)
                    check_leads(c, lines, page)
                    check_listing_and_notes(c, lines, report, page)
                    problems += c.problems
                    print("%s  %s" % ("FAIL" if c.problems else "ok  ", name))
                if len(pages) != 1:
                    problems.append("%s: the pages differ with the workers" % export)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems[:60]:
        print(problem)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Render Tolb's web pages in a real browser and check them as a reader
meets them, against the text report of the same run.

For each export: run tolb with --html and --csv, then check the page's DOM
(every month's figures, the payees shown, the detail rows, the headline
adding up, the months chart's bars, no script and no other host), the page
read without CSS (a whole page never says it is cut short, a cut one does),
and, through audit_pages.mjs on the system's Chromium, the axe-core audit
at 360, 768 and 1440 pixels in light and dark, the layout and every chart's
axis as the browser places it; the page printed on A4 and on Letter, its
text read back with pdftotext.

usage: check_pages.py TOLB CHROMIUM WORK_DIR [--screenshots DIR]
  --screenshots DIR   also keep the example's page at 390 and 1280 pixels
                      as DIR/page-390.png and DIR/page-1280.png
"""

import fcntl
import html.parser
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import termios
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))
DETAIL_CAP = 10000
PAYEE_CAP = 1000
MONTH_CAP = 1200


# --- exports -------------------------------------------------------------

def qif(records):
    """An export of (date, amount, check number, payee, address, memo)."""
    out = [b"!Type:Bank\r\n"]
    for date, amount, number, payee, address, memo in records:
        out.append(b"D" + date + b"\r\nT" + amount + b"\r\nN" + number + b"\r\nP" + payee + b"\r\n")
        if address:
            out.append(b"A" + address + b"\r\n")
        if memo:
            out.append(b"M" + memo + b"\r\n")
        out.append(b"^\r\n")
    return b"".join(out)


def hostile_names_export():
    """Names with markup characters, bytes that are not UTF-8 (Windows-1252
    letters and the unassigned 0x81), text that would end the style or the
    page, a long name without a blank, a stopped payment, a lead time of 0
    and a long one."""
    long_name = b"X" * 60 + b"-" + b"Y" * 34
    return qif([
        (b" 1/ 5/93", b"-10.00", b"E-PMT", b"AT&T <LONG> \"DIST\"", b"1234-567-8  1/ 5/93", b""),
        (b" 1/ 9/93", b"-20.50", b"E-PMT", b"CAF\xc9 \xe9L\xc9GANT", b"2234-567-8  1/ 2/93", b""),
        (b" 1/12/93", b"-5.25", b">>>>>", b"BAD \x81 BYTE & CO", b"", b""),
        (b" 3/ 1/93", b"-99.99", b"E-PMT", b"AT&T <LONG> \"DIST\"", b"3234-567-8 12/ 1/92", b""),
        (b" 3/ 2/93", b"-0.00", b"E-PMT", b"STOPPED <PAYEE>", b"4234-567-8  2/26/93",
         b"(Confirm: 12345)"),
        (b" 4/ 2/93", b"-3.00", b"E-PMT", b"</style></main><script>x()</script>",
         b"6234-567-8  4/ 1/93", b""),
        (b" 4/ 3/93", b"-4.00", b"E-PMT", long_name, b"7234-567-8  4/ 1/93", b""),
        (b" 5/ 2/93", b"-1.00", b"1001", b"PAPER CHEQUE", b"", b""),
        (b" 7/ 2/93", b"-42.00", b"E-PMT", b"UTF-8 \xc3\x89COLE \xe2\x82\xac", b"5234-567-8  6/28/93",
         b""),
    ])


def small_gap_export():
    """A handful of payments, lead times of 1 and 2 days, and two months
    without a payment between January and April."""
    return qif([
        (b" 1/ 5/93", b"-10.00", b"E-PMT", b"WATER", b"1234-567-8  1/ 4/93", b""),
        (b" 1/15/93", b"-20.00", b"E-PMT", b"POWER", b"1234-567-9  1/13/93", b""),
        (b" 4/ 2/93", b"-30.00", b"E-PMT", b"WATER", b"1234-568-0  3/31/93", b""),
        (b" 4/ 9/93", b"-5.00", b">>>>>", b"GAS", b"", b""),
    ])


def months_export(months, first_year, amount):
    """One payment a month for `months` months from January of first_year
    (two-digit years, so at most a century)."""
    records = []
    for i in range(months):
        month, year = i % 12 + 1, (first_year + i // 12) % 100
        date = b"%2d/ 1/%02d" % (month, year)
        records.append((date, amount, b"E-PMT", b"PAYEE %d" % (i % 37),
                        b"%04d-567-8  %s" % (i % 10000, date), b""))
    return qif(records)


def many_payees_export(payees):
    """Every payee paid once, then the first tenth again: more detail rows
    than the page keeps, and a listing far longer than its table."""
    records = []
    for i in list(range(payees)) + list(range(payees // 10)):
        date = b"%2d/%2d/94" % (1 + i % 12, 1 + i % 28)
        records.append((date, b"-%d.%02d" % (1 + (i * 7919) % 5000, i % 100), b"E-PMT",
                        b"PAYEE %06d" % i, b"%04d-111-2  %s" % (i % 10000, date), b""))
    return qif(records)


# --- the text report -----------------------------------------------------

MONTH_LINE = re.compile(rb"^(.{5})   \$ *(-?[\d.]+)    Pymts: *(\d+)      Fee: \$ *([\d.]+)"
                        rb"      Per Pymt Cost: \$([\d.]+)$")
LISTING_HEAD = b"   Electronic Payee              Pymts         Amount"
LISTING_END = b"==========================       =====       ========="


def report_figures(report):
    lines = report.replace(b"\r\n", b"\n").split(b"\n")
    months = []
    for line in lines:
        m = MONTH_LINE.match(line)
        if m:
            months.append(tuple(g.strip().decode("latin-1") for g in m.groups()))
    payees = []
    inside = False
    for line in lines:
        if line == LISTING_HEAD:
            inside = True
        elif line.startswith(LISTING_END):
            inside = False
        elif inside and len(line) >= 45 and line[27:32] == b"     " and \
                re.match(rb"^ *\d+$", line[32:37]) and line[37:45] == b"        ":
            payees.append((line[:27].rstrip(b" "), line[32:37].strip(), line[45:].strip()))
    elec = re.search(rb"Electronic Pymts: *(\d+)       \$ *([\d.]+)", report)
    stopped = re.search(rb"Number  Of E-PMTs Stopped : *(\d+)", report)
    detail_rows = int(elec.group(1)) + (int(stopped.group(1)) if stopped else 0)
    return months, payees, detail_rows, elec.group(2).decode(), int(elec.group(1))


def iso_month(label):
    month, year = label.strip().split("/")
    year = int(year)
    return "%04d-%02d" % (year + (2000 if year < 50 else 1900), int(month))


def grouped(text):
    whole, dot, cents = text.partition(".")
    sign = "-" if whole.startswith("-") else ""
    whole = whole.lstrip("-")
    return sign + "{:,}".format(int(whole)) + dot + cents


def cents(text):
    return round(float(text.replace(",", "").replace("$", "")) * 100)


def as_page_text(raw):
    """The bytes as the page shows them: valid UTF-8 as it is, any other
    byte as Windows-1252 (its five unassigned bytes as U+FFFD)."""
    out = []
    i = 0
    while i < len(raw):
        for size in (4, 3, 2, 1):
            piece = raw[i:i + size]
            if len(piece) == size:
                try:
                    text = piece.decode("utf-8")
                except UnicodeDecodeError:
                    continue
                if size == 1 and raw[i] >= 0x80:
                    continue
                out.append(text)
                i += size
                break
        else:
            try:
                out.append(bytes([raw[i]]).decode("cp1252"))
            except UnicodeDecodeError:
                out.append("\ufffd")
            i += 1
    text = "".join(out)
    return "".join("\ufffd" if (ord(c) < 0x20 and c != "\t") or c == "\x7f" else c for c in text)


# --- the DOM -------------------------------------------------------------

class page_dom(html.parser.HTMLParser):
    """The tables' rows by table id, the texts of elements with an id, the
    SVGs with their titles, texts and bars, the text a reader without CSS
    sees, and everything that could fetch or run something."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = {}
        self.table = None
        self.row = None
        self.cell = None
        self.svgs = []
        self.svg = None
        self.in_title = False
        self.in_text = None
        self.scripts = 0
        self.links = []
        self.ids = {}
        self.open_ids = []
        self.notes = []
        self.in_note = False
        self.in_style = False
        self.plain = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids[attrs["id"]] = ""
            self.open_ids.append((tag, attrs["id"]))
        for name, value in attrs.items():
            if name in ("src", "srcset", "data", "poster", "action", "xlink:href") \
                    or name.startswith("on"):
                self.links.append((tag, name, value))
            if name == "href" and not (value or "").startswith("#"):
                self.links.append((tag, name, value))
            if value and re.search(r"url\(|https?:|//", value) and name != "content":
                self.links.append((tag, name, value))
        if tag in ("script", "iframe", "object", "embed", "link", "img", "base"):
            self.scripts += 1
        if tag == "style":
            self.in_style = True
        if tag == "table":
            self.table = self.tables.setdefault(attrs.get("id"), [])
        elif tag == "tr" and self.table is not None:
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = []
        elif tag == "svg":
            self.svg = {"role": attrs.get("role"), "labelled": attrs.get("aria-labelledby"),
                        "titles": [], "texts": [], "desc": 0, "bars": [], "links": []}
        elif tag == "title" and self.svg is not None:
            self.in_title = True
            self.svg["titles"].append("")
        elif tag == "desc" and self.svg is not None:
            self.svg["desc"] += 1
        elif tag == "text" and self.svg is not None:
            self.in_text = attrs.get("class")
            self.svg["texts"].append((self.in_text, ""))
        elif tag == "rect" and self.svg is not None and "data-value" in attrs:
            self.svg["bars"].append((attrs.get("class"), float(attrs["data-value"])))
        elif tag == "a" and self.svg is not None:
            self.svg["links"].append(attrs.get("href"))
        elif tag == "p" and attrs.get("class") == "note":
            self.in_note = True
            self.notes.append("")

    def handle_endtag(self, tag):
        if self.open_ids and self.open_ids[-1][0] == tag:
            self.open_ids.pop()
        if tag == "style":
            self.in_style = False
        if tag == "table":
            self.table = None
        elif tag == "tr" and self.row is not None:
            self.table.append(self.row)
            self.row = None
        elif tag in ("td", "th") and self.cell is not None:
            self.row.append("".join(self.cell))
            self.cell = None
        elif tag == "svg":
            self.svgs.append(self.svg)
            self.svg = None
        elif tag == "title":
            self.in_title = False
        elif tag == "text":
            self.in_text = None
        elif tag == "p":
            self.in_note = False

    def handle_data(self, data):
        if not self.in_style:
            self.plain.append(data)
        for _, open_id in self.open_ids:
            self.ids[open_id] += data
        if self.cell is not None:
            self.cell.append(data)
        if self.svg is not None and self.in_title:
            self.svg["titles"][-1] += data
        if self.svg is not None and self.in_text is not None:
            kind, text = self.svg["texts"][-1]
            self.svg["texts"][-1] = (kind, text + data)
        if self.in_note:
            self.notes[-1] += data


def month_buckets(months):
    """The bars the months chart should have for the report's months: every
    calendar month from the first to the last, by quarter past 36 and by
    year past 120, each with its amount."""
    sums = {}
    for label, total, *_ in months:
        year, month = map(int, iso_month(label).split("-"))
        key = year * 12 + month - 1
        sums[key] = sums.get(key, 0.0) + float(total)
    if not sums:
        return []
    first, last = min(sums), max(sums)
    size = 12 if last - first + 1 > 120 else 3 if last - first + 1 > 36 else 1
    start = first - first % size
    return [sum(v for k, v in sums.items() if at <= k < at + size)
            for at in range(start, last + 1, size)]


# --- one case ------------------------------------------------------------

def run_tolb(tolb, folder, export_name, extra):
    run = subprocess.run([tolb, "--html", "page.html", "--csv", "pay.csv", export_name,
                          "report.rpt"] + extra,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, cwd=folder,
                         timeout=600)
    return run.returncode


def run_tolb_until_esc(tolb, folder, export_name):
    """Runs tolb on a terminal of its own, its report a FIFO that is read
    no further once ESC is typed until the key has been sent, so that the
    key comes while the scan is under way."""
    report = os.path.join(folder, "report.rpt")
    os.mkfifo(report)
    master, slave = pty.openpty()

    def take_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TOLB_WORKERS="0")
    proc = subprocess.Popen([tolb, "--html", "page.html", export_name, "report.rpt"],
                            stdin=slave, stdout=slave, stderr=slave, cwd=folder, env=env,
                            preexec_fn=take_terminal)
    os.close(slave)

    def read_screen(seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    os.read(master, 4096)
                except OSError:
                    return

    with open(report, "rb") as fifo:
        fifo.read(1 << 16)
        read_screen(1.0)
        os.write(master, b"\x1b")
        read_screen(0.5)
        reader = threading.Thread(target=lambda: [None for _ in iter(lambda: fifo.read(1 << 16), b"")])
        reader.start()
        read_screen(1.0)
        status = proc.wait(timeout=120)
        reader.join(timeout=60)
    os.close(master)
    return status


def check_case(case, tolb, work):
    name = case["name"]
    problems = []
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # The export beside the outputs, so that the page names it as a user
    # would have typed it.
    export_name = case["export_name"]
    with open(os.path.join(folder, export_name), "wb") as f:
        f.write(case["export"])
    if case.get("cut"):
        status = run_tolb_until_esc(tolb, folder, export_name)
        if status != 2:
            problems.append("tolb ended with status %d after ESC, want 2" % status)
    else:
        status = run_tolb(tolb, folder, export_name, case.get("extra", []))
        if status != 0:
            return folder, ["tolb ended with status %d" % status]
    with open(os.path.join(folder, "page.html"), "rb") as f:
        page_bytes = f.read()
    try:
        page_text = page_bytes.decode("utf-8")
    except UnicodeDecodeError as error:
        return folder, problems + ["page is not valid UTF-8: %s" % error]
    dom = page_dom()
    dom.feed(page_text)
    dom.close()
    problems += check_without_css(dom, case.get("cut", False))
    if dom.scripts:
        problems.append("%d elements that run or fetch something" % dom.scripts)
    if dom.links:
        problems.append("links to elsewhere: %r" % dom.links[:5])
    if re.search(r"https?://|www\.", page_text):
        problems.append("the page names another host")
    if not case.get("cut"):
        with open(os.path.join(folder, "report.rpt"), "rb") as f:
            problems += check_figures(dom, f.read())
    return folder, problems


def check_without_css(dom, cut):
    """What a text browser or a mail reader without CSS shows."""
    shown = " ".join("".join(dom.plain).split())
    says_cut = "cut short" in shown
    problems = []
    if cut and not says_cut:
        problems.append("a page cut short does not say so without CSS")
    if not cut and says_cut:
        problems.append("a whole page says that it is cut short without CSS")
    if cut and "Electronic Payments Report" not in shown:
        problems.append("a page cut short has no heading")
    return problems


def check_figures(dom, report_bytes):
    problems = []
    months, payees, detail_rows, elec_total, elec_count = report_figures(report_bytes)

    page_months = [tuple(c.strip() for c in row) for row in dom.tables.get("months", [])[1:-1]]
    want_months = [(iso_month(m[0]),) + tuple(grouped(v) for v in m[1:]) for m in months]
    # The table holds the first blocks; its total row counts every one.
    if page_months != want_months[:MONTH_CAP]:
        problems.append("months differ: page %r... report %r..." % (page_months[:3],
                                                                   want_months[:3]))
    total_row = dom.tables.get("months", [[]])[-1]
    if len(total_row) < 4 or cents(total_row[1]) != sum(cents(m[1]) for m in months) or \
            int(total_row[2].replace(",", "")) != sum(int(m[2]) for m in months) or \
            cents(total_row[3]) != sum(cents(m[3]) for m in months):
        problems.append("the months' total row %r does not add up" % (total_row,))

    # The headline: transmitted and pending make the listing's total.
    ids = dom.ids
    try:
        parts = cents(ids["sent-amount"]) + cents(ids["pending-amount"])
        counts = int(ids["sent-count"].replace(",", "")) + \
            int(ids["pending-count"].replace(",", ""))
        if parts != cents(ids["paid-amount"]) or cents(ids["paid-amount"]) != cents(elec_total):
            problems.append("headline amounts %s + %s, total %s, listing %s" % (
                ids["sent-amount"], ids["pending-amount"], ids["paid-amount"], elec_total))
        if counts != int(ids["paid-count"].replace(",", "")) or counts != elec_count:
            problems.append("headline counts do not make the listing's %d" % elec_count)
    except (KeyError, ValueError) as error:
        problems.append("headline figure missing: %s" % error)

    # The payees: the 1,000 largest in the listing's order, one line for
    # the rest.
    want = [(as_page_text(n).rstrip(), c.decode(), grouped(a.decode())) for n, c, a in payees]
    if len(want) > PAYEE_CAP:
        order = sorted(range(len(want)), key=lambda i: (-cents(want[i][2]), i))[:PAYEE_CAP]
        want = [want[i] for i in sorted(order)]
        note = [n for n in dom.notes if "more payees" in n]
        if not note or ("%s more payees" % "{:,}".format(len(payees) - PAYEE_CAP)) not in note[0]:
            problems.append("no line tells of the %d payees left out" % (len(payees) - PAYEE_CAP))
    page_payees = [tuple(cell.rstrip() for cell in row)
                   for row in dom.tables.get("payees", [])[1:-1]]
    if page_payees != want:
        diff = [(p, w) for p, w in zip(page_payees, want) if p != w][:3]
        problems.append("payees differ (%d on the page, %d wanted): %r"
                        % (len(page_payees), len(want), diff))
    totals = dom.tables.get("payees", [[]])[-1]
    if not totals or totals[-1] != grouped(elec_total):
        problems.append("listing total %r, report %r" % (totals, elec_total))

    rows = len(dom.tables.get("details", [])) - 1
    if rows != min(detail_rows, DETAIL_CAP):
        problems.append("%d detail rows, report has %d" % (rows, detail_rows))
    left_out = [n for n in dom.notes if "detail lines are left out" in n]
    if detail_rows > DETAIL_CAP:
        if not left_out or not left_out[0].startswith(
                "{:,}".format(detail_rows - DETAIL_CAP) + " more"):
            problems.append("no line tells of the %d rows left out" % (detail_rows - DETAIL_CAP))
    elif left_out:
        problems.append("a line tells of rows left out below the cap")

    charts = {svg["labelled"].split()[0].rsplit("-", 1)[0]: svg for svg in dom.svgs}
    for svg in dom.svgs:
        if svg["role"] not in ("img", "figure") or not svg["labelled"] or svg["desc"] != 1:
            problems.append("a chart lacks its role or text alternative")
    buckets = month_buckets(months)
    chart = charts.get("months-chart")
    if any(b > 0 for b in buckets):
        if chart is None:
            problems.append("no months chart")
        else:
            bars = [v for kind, v in chart["bars"] if kind == "paid"]
            if len(bars) != len(buckets) or any(abs(a - b) > 0.02 * max(1, b)
                                                for a, b in zip(bars, buckets)):
                problems.append("months chart has %d bars for %d months, quarters or years"
                                % (len(bars), len(buckets)))
            if any(kind != "paid" for kind, _ in chart["bars"]):
                problems.append("the months chart draws more than the amount paid")
            if not chart["links"]:
                problems.append("no bar of the months chart links to a detail row")
            for link in chart["links"]:
                if link[1:] not in dom.ids:
                    problems.append("a bar links to %s, which is not on the page" % link)
                    break
    for label in ("Amount paid ($)", "Payments"):
        if not any(label == text for svg in dom.svgs for _, text in svg["texts"]):
            if not (label == "Payments" and "lead-chart" in dom.ids):
                problems.append("no chart has the axis title %r" % label)
    if "payees-chart" not in charts and payees:
        problems.append("no chart of the largest payees")
    return problems


def check_pdf(folder, export_name, dom_total):
    """The printed page's text: every page carries the export's name and
    "page N of M", and no word of the detail table or date breaks."""
    problems = []
    for paper in ("A4", "Letter"):
        pdf = os.path.join(folder, paper + ".pdf")
        if not os.path.exists(pdf):
            problems.append("no PDF on %s" % paper)
            continue
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], stdout=subprocess.PIPE,
                              check=True).stdout.decode("utf-8", "replace")
        pages = text.split("\f")
        if pages and not pages[-1].strip():
            pages.pop()
        total = len(pages)
        for number, page in enumerate(pages, 1):
            if not re.search(r"page %d of %d\b" % (number, total), page):
                problems.append("%s page %d lacks \"page %d of %d\"" % (paper, number, number,
                                                                        total))
                break
            if export_name not in " ".join(page.split()):
                problems.append("%s page %d lacks the export's name" % (paper, number))
                break
        broken = re.findall(r"\b(?:trans|transmit|pend|stop)\s*\n\s*\S*(?:mitted|ted|ing|ped)\b"
                            r"|(?<![\w-])\d{4}-\s*$|(?<![\w-])mitted\b", text, re.M)
        if broken:
            problems.append("%s breaks words or dates: %r" % (paper, broken[:3]))
        # The headline stands on the first page.
        if dom_total and pages and dom_total not in pages[0]:
            problems.append("%s does not show the headline total %s whole" % (paper, dom_total))
    return problems


def main():
    args = sys.argv[1:]
    shots = None
    if "--screenshots" in args:
        at = args.index("--screenshots")
        shots = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    tolb, chromium, work = os.path.abspath(args[0]), args[1], os.path.abspath(args[2])
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(ROOT, "examples", "household.qif"), "rb") as f:
        example = f.read()
    generated = os.path.join(work, "generated.qif")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_export.py"),
                    "--records", "30000", "--payees", "300", "--output", generated], check=True)
    with open(generated, "rb") as f:
        generated_bytes = f.read()
    cases = [
        {"name": "example", "export_name": "household.qif", "export": example},
        {"name": "example_extra_rate", "export_name": "household.qif", "export": example,
         "extra": ["/x", ], "audit": False},
        {"name": "small_gap", "export_name": "small.qif", "export": small_gap_export()},
        {"name": "hostile_names", "export_name": "odd \"names\" <&>.qif",
         "export": hostile_names_export()},
        {"name": "months_120", "export_name": "decade.qif",
         "export": months_export(120, 1990, b"-1234567.89")},
        {"name": "months_1200", "export_name": "century.qif",
         "export": months_export(1200, 1950, b"-2500000.00")},
        {"name": "payees_50000", "export_name": "payees.qif",
         "export": many_payees_export(50000)},
        {"name": "generated", "export_name": "generated.qif", "export": generated_bytes,
         "audit": False},
        {"name": "cut_by_esc", "export_name": "payees.qif",
         "export": many_payees_export(50000), "cut": True},
    ]
    failed = 0
    plan = []
    checked = {}
    for case in cases:
        folder, problems = check_case(case, tolb, work)
        checked[case["name"]] = (case, folder, problems)
        if case.get("audit", True) and os.path.exists(os.path.join(folder, "page.html")):
            entry = {"name": case["name"], "path": os.path.join(folder, "page.html"),
                     "pdf_dir": None if case.get("cut") else folder}
            if case["name"] == "example" and shots:
                os.makedirs(shots, exist_ok=True)
                entry["screenshots"] = [[390, 1400, os.path.join(shots, "page-390.png")],
                                        [1280, 1000, os.path.join(shots, "page-1280.png")]]
            plan.append(entry)
    audit = os.path.join(HERE, "audit_pages.mjs")
    plan_path = os.path.join(work, "plan.json")
    result_path = os.path.join(work, "audit.json")
    with open(plan_path, "w") as f:
        json.dump(plan, f)
    done = subprocess.run(["node", audit, chromium, plan_path, result_path], timeout=3600)
    if done.returncode != 0:
        print("FAIL: the audit did not run (status %d)" % done.returncode)
        return 1
    with open(result_path) as f:
        audited = json.load(f)
    for name, (case, folder, problems) in checked.items():
        problems = problems + audited.get(name, [])
        if name in audited and not case.get("cut"):
            with open(os.path.join(folder, "page.html"), encoding="utf-8") as f:
                dom = page_dom()
                dom.feed(f.read())
            problems += check_pdf(folder, case["export_name"], dom.ids.get("paid-amount"))
        if problems:
            failed += 1
            print("FAIL: %s" % name)
            for problem in problems[:20]:
                print("  " + problem)
        else:
            print("ok:   %s%s" % (name, "" if name in audited else " (DOM only)"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

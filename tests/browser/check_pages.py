#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Render Tolb's web pages in a real browser and check them against the
text report of the same run.

For each export: run tolb with --html and --csv, let headless Chromium dump
the page's DOM, take screenshots 390 and 1280 pixels wide and print it to
PDF, then check the DOM: every month's amount, count and fee and every
payee's count and amount as the report prints them, the number of detail
rows, both charts with their labels, no script and no other host named.

usage: check_pages.py TOLB CHROMIUM WORK_DIR [--screenshot PNG]
"""

import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DETAIL_CAP = 10000


# --- exports -------------------------------------------------------------

def odd_names_export():
    """Names with markup characters, bytes that are not UTF-8 (Windows-1252
    letters and the unassigned 0x81), months with no payment, a stopped
    payment, a lead time of 0 and a long one."""
    records = [
        (b" 1/ 5/93", b"-10.00", b"E-PMT", b"AT&T <LONG> \"DIST\"", b"1234-567-8  1/ 5/93", b""),
        (b" 1/ 9/93", b"-20.50", b"E-PMT", b"CAF\xc9 \xe9L\xc9GANT", b"2234-567-8  1/ 2/93", b""),
        (b" 1/12/93", b"-5.25", b">>>>>", b"BAD \x81 BYTE & CO", b"", b""),
        (b" 3/ 1/93", b"-99.99", b"E-PMT", b"AT&T <LONG> \"DIST\"", b"3234-567-8 12/ 1/92", b""),
        (b" 3/ 2/93", b"-0.00", b"E-PMT", b"STOPPED <PAYEE>", b"4234-567-8  2/26/93",
         b"(Confirm: 12345)"),
        (b" 5/ 2/93", b"-1.00", b"1001", b"PAPER CHEQUE", b"", b""),
        (b" 7/ 2/93", b"-42.00", b"E-PMT", b"UTF-8 \xc3\x89COLE \xe2\x82\xac", b"5234-567-8  6/28/93",
         b""),
    ]
    out = [b"!Type:Bank\r\n"]
    for date, amount, number, payee, address, memo in records:
        out.append(b"D" + date + b"\r\nT" + amount + b"\r\nN" + number + b"\r\nP" + payee + b"\r\n")
        if address:
            out.append(b"A" + address + b"\r\n")
        if memo:
            out.append(b"M" + memo + b"\r\n")
        out.append(b"^\r\n")
    return b"".join(out)


def generated_export(path, records):
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_export.py"),
                    "--records", str(records), "--payees", "300", "--output", path],
                   check=True)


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
            months.append((m.group(1).strip(), m.group(2), m.group(3), m.group(4), m.group(5)))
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
    return months, payees, detail_rows, elec.group(2)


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
            byte = raw[i]
            try:
                out.append(bytes([byte]).decode("cp1252"))
            except UnicodeDecodeError:
                out.append("\ufffd")
            i += 1
    text = "".join(out)
    return "".join("\ufffd" if (ord(c) < 0x20 and c != "\t") or c == "\x7f" else c for c in text)


# --- the DOM -------------------------------------------------------------

class page_dom(html.parser.HTMLParser):
    """The tables' rows by table id, the SVGs with their titles and texts,
    and everything that could fetch or run something."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = {}
        self.table = None
        self.row = None
        self.cell = None
        self.svgs = []
        self.svg = None
        self.in_title = False
        self.in_text = False
        self.scripts = 0
        self.links = []
        self.ids = set()
        self.notes = []
        self.in_note = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        for name, value in attrs.items():
            if name in ("src", "href", "srcset", "data", "poster", "action", "xlink:href") \
                    or name.startswith("on"):
                self.links.append((tag, name, value))
            if value and re.search(r"url\(|https?:|//", value) and name != "content":
                self.links.append((tag, name, value))
        if tag in ("script", "iframe", "object", "embed", "link", "img", "base"):
            self.scripts += 1
        if tag == "table":
            self.table = self.tables.setdefault(attrs.get("id"), [])
        elif tag == "tr" and self.table is not None:
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = []
        elif tag == "svg":
            self.svg = {"role": attrs.get("role"), "labelled": attrs.get("aria-labelledby"),
                        "titles": [], "texts": [], "desc": 0}
        elif tag == "title" and self.svg is not None:
            self.in_title = True
            self.svg["titles"].append("")
        elif tag == "desc" and self.svg is not None:
            self.svg["desc"] += 1
        elif tag == "text" and self.svg is not None:
            self.in_text = True
            self.svg["texts"].append("")
        elif tag == "p" and attrs.get("class") == "note":
            self.in_note = True
            self.notes.append("")

    def handle_endtag(self, tag):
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
            self.in_text = False
        elif tag == "p":
            self.in_note = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        if self.svg is not None and self.in_title:
            self.svg["titles"][-1] += data
        if self.svg is not None and self.in_text:
            self.svg["texts"][-1] += data
        if self.in_note:
            self.notes[-1] += data


# --- the browser ---------------------------------------------------------

def chromium_run(chromium, args, url):
    profile = tempfile.mkdtemp(prefix="tolb_chromium_")
    try:
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        done = subprocess.run([chromium] + flags + args + [url], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=180)
        if done.returncode != 0:
            raise RuntimeError("chromium %s ended with status %d" % (args, done.returncode))
        return done.stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)


# --- one case ------------------------------------------------------------

def check_case(name, tolb, chromium, work, export_path, extra, screenshot_to):
    problems = []
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    page = os.path.join(folder, "page.html")
    report = os.path.join(folder, "report.rpt")
    csv = os.path.join(folder, "pay.csv")
    for leftover in (page, report, csv):
        if os.path.exists(leftover):
            os.remove(leftover)
    # The export beside the outputs, so that the page names it as a user
    # would have typed it.
    export_name = os.path.basename(export_path)
    shutil.copyfile(export_path, os.path.join(folder, export_name))
    run = subprocess.run([tolb, "--html", "page.html", "--csv", "pay.csv", export_name,
                          "report.rpt"] + extra,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, cwd=folder,
                         timeout=600)
    if run.returncode != 0:
        return ["tolb ended with status %d" % run.returncode]
    with open(report, "rb") as f:
        report_bytes = f.read()
    with open(page, "rb") as f:
        page_bytes = f.read()
    try:
        page_bytes.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append("page is not valid UTF-8: %s" % error)
    url = "file://" + os.path.abspath(page)
    dom_text = chromium_run(chromium, ["--dump-dom"], url).decode("utf-8")
    for width, height in ((390, 1800), (1280, 2400)):
        shot = os.path.join(folder, "page-%d.png" % width)
        chromium_run(chromium, ["--window-size=%d,%d" % (width, height), "--screenshot=" + shot],
                     url)
        with open(shot, "rb") as f:
            if not f.read(8).startswith(b"\x89PNG"):
                problems.append("no screenshot %d px wide" % width)
    pdf = os.path.join(folder, "page.pdf")
    chromium_run(chromium, ["--no-pdf-header-footer", "--print-to-pdf=" + pdf], url)
    with open(pdf, "rb") as f:
        pdf_bytes = f.read()
    if not pdf_bytes.startswith(b"%PDF") or len(re.findall(rb"/Type\s*/Page[^s]", pdf_bytes)) < 1:
        problems.append("the page did not print to PDF")
    if screenshot_to:
        # The top of the page, a modest picture for the documents.
        chromium_run(chromium, ["--window-size=1000,1150", "--screenshot=" + screenshot_to], url)

    dom = page_dom()
    dom.feed(dom_text)
    if dom.scripts:
        problems.append("%d elements that run or fetch something" % dom.scripts)
    if dom.links:
        problems.append("links to elsewhere: %r" % dom.links[:5])
    if re.search(r"https?://|www\.", dom_text):
        problems.append("the page names another host")
    if "whole" not in dom.ids:
        problems.append("the page does not say it is whole")

    months, payees, detail_rows, elec_total = report_figures(report_bytes)
    page_months = [tuple(cell.strip() for cell in row) for row in dom.tables.get("months", [])[1:]]
    want_months = [tuple(as_page_text(v).strip() for v in m) for m in months]
    if page_months != want_months:
        problems.append("months differ: page %r... report %r..." % (page_months[:3],
                                                                   want_months[:3]))
    page_payees = [tuple(cell.rstrip() for cell in row)
                   for row in dom.tables.get("payees", [])[1:-1]]
    want_payees = [(as_page_text(n).rstrip(), c.decode(), a.decode()) for n, c, a in payees]
    if page_payees != want_payees:
        diff = [(p, w) for p, w in zip(page_payees, want_payees) if p != w][:3]
        problems.append("payees differ (%d on the page, %d in the report): %r"
                        % (len(page_payees), len(want_payees), diff))
    totals = dom.tables.get("payees", [[]])[-1]
    if not totals or totals[-1] != elec_total.decode():
        problems.append("listing total %r, report %r" % (totals, elec_total))
    rows = len(dom.tables.get("details", [])) - 1
    if rows != min(detail_rows, DETAIL_CAP):
        problems.append("%d detail rows, report has %d" % (rows, detail_rows))
    left_out = [n for n in dom.notes if "detail lines are left out" in n]
    if detail_rows > DETAIL_CAP:
        if not left_out or not left_out[0].startswith(str(detail_rows - DETAIL_CAP) + " more"):
            problems.append("no line tells of the %d rows left out" % (detail_rows - DETAIL_CAP))
    elif left_out:
        problems.append("a line tells of rows left out below the cap")

    if len(dom.svgs) != 2:
        problems.append("%d charts, expected 2" % len(dom.svgs))
    else:
        month_chart, lead_chart = dom.svgs
        for chart, labels in ((month_chart, ("Amount paid ($)", "Estimated fee ($)", "Month")),
                              (lead_chart, ("Payments",))):
            if chart["role"] != "img" or not chart["labelled"] or chart["desc"] != 1:
                problems.append("a chart lacks its role or text alternative")
            for label in labels:
                if label not in chart["texts"]:
                    problems.append("a chart lacks the label %r" % label)
        # A title for the chart, and one on each of the two bars of a month.
        if len(month_chart["titles"]) != 1 + 2 * len(months):
            problems.append("month chart has %d titles for %d months"
                            % (len(month_chart["titles"]), len(months)))
        shown = [t for t in month_chart["texts"] if t.strip() in [m[0] for m in want_months]]
        if len(shown) != len(months):
            problems.append("month chart labels %d of %d months" % (len(shown), len(months)))
    return problems


def main():
    args = sys.argv[1:]
    screenshot = None
    if "--screenshot" in args:
        at = args.index("--screenshot")
        screenshot = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    tolb, chromium, work = os.path.abspath(args[0]), args[1], os.path.abspath(args[2])
    os.makedirs(work, exist_ok=True)
    odd = os.path.join(work, "odd_names.qif")
    with open(odd, "wb") as f:
        f.write(odd_names_export())
    generated = os.path.join(work, "generated.qif")
    generated_export(generated, 30000)
    cases = [
        ("example", os.path.join(ROOT, "examples", "household.qif"), [], screenshot),
        ("example_extra_rate", os.path.join(ROOT, "examples", "household.qif"), ["/x"], None),
        ("odd_names", odd, [], None),
        ("generated", generated, [], None),
    ]
    failed = 0
    for name, export_path, extra, shot in cases:
        problems = check_case(name, tolb, chromium, work, export_path, extra, shot)
        if problems:
            failed += 1
            print("FAIL: %s" % name)
            for problem in problems:
                print("  " + problem)
        else:
            print("ok:   %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

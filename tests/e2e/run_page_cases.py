#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every figure of the web page checked against the report of the same run.

Usage: run_page_cases.py PATH_TO_TOLB EXAMPLE_EXPORT GEN_EXPORT_PY

Each export runs with --html, with and without /x, alone and with workers:
the page's month table and its total row, the charts (each bar's figures,
height, place and base line, each axis's ticks), its headline figures, its
payee table and chart, its usage notes and the links from the months to
the detail rows must be what the report shows, and each month's fee what
the fee plan gives for its payments. The pages of one export must be alike
whatever the workers.
"""
import html
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The charts' geometry, as html_charts.cc draws them.
WIDTH = 760.0
PLOT_HEIGHT = 220.0
TOP = 16.0
RIGHT = 16.0
BASE = TOP + PLOT_HEIGHT
CHAR_WIDTH = 7.2
TITLE_ROOM = 30.0
ROW = 24.0
NAME_ROOM = 230.0
# What the page keeps.
PAGE_MONTHS = 1200
PAGE_PAYEES = 1000
CHART_PAYEES = 10
LEAD_BARS = 15

SUBTOTAL = re.compile(r"^(.{5})   \$ *(-?[\d.]+)    Pymts: *(\d+)      Fee: \$ *([\d.]+)"
                      r"      Per Pymt Cost: \$(-?[\d.]+)\r$")
LISTING_LINE = re.compile(r"^(.{26}) {3,}(\d+) +(-?[\d.]+)\r$")
LISTING_TOTAL = re.compile(r"^Payees: *(\d+)\s+Electronic Pymts: *(\d+)\s+\$ *(-?[\d.]+)\r$")
DETAIL_LINE = re.compile(r"^[ \d]\d/[ \d]\d/\d\d +(-?[\d.]+) ")
# A detail line with transmission data ends with its date and lead time.
LEAD_LINE = re.compile(r"^[ \d]\d/[ \d]\d/\d\d .* [ \d]\d/\d\d/\d\d +(-?\d+)\r$")
BAR = re.compile(r'(?:<a href="([^"]*)" aria-label="([^"]*)">)?<rect class="(\w+)" x="([\d.]+)" '
                 r'y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" data-value="(-?[\d.]+)">'
                 r"<title>([^<]*)</title></rect>")
TICK = re.compile(r'<text class="tick" x="([\d.]+)" y="([\d.]+)"[^>]*>([^<]*)</text>')
LABEL = re.compile(r'<text class="label" x="([\d.]+)" y="([\d.]+)"[^>]*>([^<]*)</text>')
BASE_LINE = re.compile(r'<line class="base" x1="([\d.]+)" y1="([\d.]+)" x2="([\d.]+)" '
                       r'y2="([\d.]+)"/>')
GROUPED = re.compile(r"^(-?)(\$?)(\d{1,3}(?:,\d{3})*)(\.\d+)?$")
DETAIL_ROW = re.compile(r'<tr(?: id="([^"]*)")?><td>[^<]*</td><td class="date">(\d{4}-\d\d)')
LINK = re.compile(r'<a href="([^"]*)">([^<]*)</a>')

# Each usage note of the page, the report's line for it, and what on the
# page may say "none" instead of the report's starting value.
NOTES = (
    ("Number of records scanned", r"Number of records scanned: +(\d+ QIF records)", None),
    ("Overall deposits/credits", r"Overall Deposits/Credits : +(\d+ totaling \$ *-?[\d.]+)", None),
    ("Overall payments/debits", r"Overall Payments/Debits  : +(\d+ totaling \$ *-?[\d.]+)", None),
    ("E-PMTs represented", r"E-PMTs represented (\d+% of all payment transactions made)\.",
     "share"),
    ("E-PMT dollars represented", r"E-PMT dollars represented (\d+% of all payment dollars)\.",
     "share"),
    ("Average E-PMT", r"Average  E-PMT  : (\$ *-?[\d.]+)", "payments"),
    ("Smallest E-PMT", r"Smallest E-PMT  : (\$ *-?[\d.]+)", "payments"),
    ("Largest E-PMT", r"Largest E-PMT : (\$ *-?[\d.]+)", "payments"),
    ("Average xmit-to-payment lead-time", r"Average Xmit-To-Payment Lead-Time : +(-?\d+ days)",
     "leads"),
    ("Minimum lead-time", r"Minimum Lead-Time : +(-?\d+ days)", "leads"),
    ("Maximum lead-time", r"Maximum Lead-Time : +(-?\d+ days)", "leads"),
    ("Number of E-PMTs stopped", r"Number  Of E-PMTs Stopped : +(\d+)", None),
    ("Percent of E-PMTs stopped", r"Percent Of E-PMTs Stopped : ([\d.]+%)", None),
    ("Stopped E-PMTs", r"(No Stopped E-PMTs Found\.)", None),
)


def fee_of(payments, extra):
    """The fee plan: a base fee for the first 20 payments, $3.50 for each
    started 10 beyond them."""
    beyond = max(0, payments - 20)
    return (12.95 if extra else 9.95) + 3.50 * ((beyond + 9) // 10)


def axis_for(largest, whole):
    """The axis's step and its number of steps: the least step of 1, 2,
    2.5 or 5 times a power of ten (a whole one for counts) that reaches
    the largest figure in at most five steps."""
    if largest <= 0:
        return 1.0, 1
    power = 10.0 ** math.floor(math.log10(largest / 5))
    for factor in (1.0, 2.0, 2.5, 5.0, 10.0, 20.0):
        step = factor * power
        if whole and (step < 1.0 or step % 1.0 != 0.0):
            continue
        if step * 5 >= largest:
            return step, max(1, math.ceil(largest / step - 1e-9))
    return 10.0 * power, math.ceil(largest / (10.0 * power) - 1e-9)


def grouped(digits):
    """A plain figure ("-31272.41") as the page writes it ("-31,272.41")."""
    sign, digits = ("-", digits[1:]) if digits.startswith("-") else ("", digits)
    whole, dot, rest = digits.partition(".")
    parts = []
    while len(whole) > 3:
        parts.insert(0, whole[-3:])
        whole = whole[:-3]
    return sign + ",".join([whole] + parts) + dot + rest


def dollars(cents):
    return ("-$" if cents < 0 else "$") + grouped("%d.%02d" % divmod(abs(cents), 100))


def tick_label(value, top, step):
    """An axis's label: its value, in thousands, millions or billions on a
    long axis, with the decimals its step needs."""
    if value == 0:
        return "0"
    unit, suffix = next(((u, s) for u, s in ((1e9, "B"), (1e6, "M"), (1e4, "k")) if top >= u),
                        (1.0, ""))
    unit = 1e3 if suffix == "k" else unit
    decimals = 0
    while decimals < 6 and abs(step / unit * 10 ** decimals
                               - round(step / unit * 10 ** decimals)) > 1e-6:
        decimals += 1
    return grouped("%.*f" % (decimals, value / unit)) + suffix


def cents_of(text):
    sign = -1 if text.startswith("-") else 1
    whole, _, part = text.lstrip("-").partition(".")
    return sign * (int(whole) * 100 + int((part + "00")[:2]))


def month_of_label(label):
    """The month of a subtotal block's label ("11/92", " 1/50"), counted
    from year 0, or None."""
    found = re.match(r"^ ?(\d{1,2})/(\d\d)$", label)
    if not found or not 1 <= int(found.group(1)) <= 12:
        return None
    year = int(found.group(2))
    return (year + (2000 if year < 50 else 1900)) * 12 + int(found.group(1)) - 1


def iso_month(month):
    return "%04d-%02d" % (month // 12, month % 12 + 1)


def payments_word(count):
    return grouped(str(count)) + (" payment" if count == 1 else " payments")


def table(page, name):
    start = page.index('<table id="%s">' % name)
    return page[start:page.index("</table>", start)]


def cells(row):
    return [re.sub(r"<[^>]+>", "", c) for c in re.findall(r"<t[dh][^>]*>(.*?)</t[dh]>", row)]


def part(html_text, start, end):
    """The rows of a table between two of its tags."""
    if start not in html_text:
        return []
    html_text = html_text[html_text.index(start):]
    html_text = html_text[:html_text.index(end)] if end in html_text else html_text
    return re.findall(r"<tr[^>]*>(.*?)</tr>", html_text)


def headline(page):
    return dict(re.findall(r'<span class="figure" id="([^"]*)">([^<]*)</span>', page)
                + re.findall(r'<span id="([^"]*-count)">([^<]*)</span>', page))


class checker:
    def __init__(self, name):
        self.name = name
        self.problems = []

    def fail(self, what):
        self.problems.append("%s: %s" % (self.name, what))

    def equal(self, got, want, what):
        if got != want:
            if isinstance(got, list) and isinstance(want, list):
                at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                          min(len(got), len(want)))
                got = "%d items, at %d: %r" % (len(got), at, got[at:at + 2])
                want = "%d items, at %d: %r" % (len(want), at, want[at:at + 2])
            self.fail("%s: page %r, report %r" % (what, got, want))

    def near(self, got, want, what, within=0.051):
        if abs(got - want) > within:
            self.fail("%s: %r, want %r" % (what, got, want))

    def plain(self, text, what, dollar=False):
        """A figure of the page without its grouping, which must be there."""
        found = GROUPED.match(text)
        if not found or (found.group(2) == "$") != dollar:
            self.fail("%s: %r is not a grouped figure" % (what, text))
            return text
        return found.group(1) + found.group(3).replace(",", "") + (found.group(4) or "")


def check_columns(c, page, name, bars, whole=False, bar_class="paid"):
    """A column chart: for each wanted bar its label, value, title and link.
    Each bar stands on the base line in its own slot, in the given order,
    as high as its value on an axis whose ticks stand at even steps."""
    if not any(b[1] > 0 for b in bars):
        c.equal('<p class="no-chart" id="%s">' % name in page, True, "%s says it is empty" % name)
        return
    start = page.find('aria-labelledby="%s-title"><svg' % name)
    if start < 0:
        c.fail("no chart %s" % name)
        return
    chart = page[start:page.index("</svg>", start)]
    step, steps = axis_for(max(b[1] for b in bars), whole)
    top = step * steps
    labels = [tick_label(step * i, top, step) for i in range(steps + 1)]
    ticks = TICK.findall(chart)
    c.equal([t[2] for t in ticks], labels, "%s axis labels" % name)
    for i, tick in enumerate(ticks):
        c.near(float(tick[1]), BASE - PLOT_HEIGHT * i / steps, "%s tick %s's height"
               % (name, tick[2]))
    left = TITLE_ROOM + max(len(t) for t in labels) * CHAR_WIDTH + 10.0
    base = BASE_LINE.findall(chart)
    c.equal(len(base), 1, "%s base lines" % name)
    for x1, y1, x2, y2 in base:
        c.near(float(x1), left, "%s base line's start" % name)
        c.near(float(x2), WIDTH - RIGHT, "%s base line's end" % name)
        c.near(float(y1), BASE, "%s base line's height" % name)
        c.near(float(y2), BASE, "%s base line's height" % name)
    drawn = BAR.findall(chart)
    c.equal(len(drawn), len(bars), "%s bars" % name)
    slot = (WIDTH - RIGHT - left) / len(bars)
    width = max(1.0, min(slot * 0.7, 40.0))
    for i, (want, got) in enumerate(zip(bars, drawn)):
        label, value, title, link = want
        href, aria, kind, x, y, w, height, data, shown = got
        what = "%s bar %s" % (name, label)
        c.equal(kind, bar_class, "%s's class" % what)
        c.equal(html.unescape(shown), title, "%s's figures" % what)
        c.equal(data, "%.2f" % value, "%s's value" % what)
        c.equal(href or None, link, "%s's link" % what)
        if href:
            c.equal(aria, shown, "%s's link's name" % what)
        c.near(float(height), max(PLOT_HEIGHT * max(value, 0.0) / top, 1.0), "%s's height" % what)
        c.near(float(y) + float(height), BASE, "%s stands on the base line" % what)
        c.near(float(w), width, "%s's width" % what)
        c.near(float(x), left + slot * (i + 0.5) - width / 2, "%s's place" % what)
    every = max(1, math.ceil((max(len(html.escape(b[0])) for b in bars) * CHAR_WIDTH + 6.0)
                             / slot))
    want_labels = [(b[0], left + slot * (i + 0.5)) for i, b in enumerate(bars) if i % every == 0]
    got_labels = LABEL.findall(chart)
    c.equal([html.unescape(g[2]) for g in got_labels], [w[0] for w in want_labels],
            "%s bar labels" % name)
    for (label, middle), got in zip(want_labels, got_labels):
        c.near(float(got[0]), middle, "%s label %s's place" % (name, label))


def check_months(c, report_lines, page, extra):
    blocks = [m.groups() for m in map(SUBTOTAL.match, report_lines) if m]
    if not blocks:
        c.fail("no subtotal block in the report")
        return
    for label, _, count, fee, cost in blocks:
        what = "fee of %s (%s payments)" % (label, count)
        c.near(float(fee), fee_of(int(count), extra), what, 0.001)
        c.near(float(cost), float(fee) / int(count), "cost per payment of %s" % label, 0.0051)
    plan = re.search(r"<dt>Fee plan</dt><dd>([^<]*)</dd>", page)
    c.equal(bool(plan) and ("$12.95 a month" if extra else "$9.95 a month") in plan.group(1),
            True, "the fee plan named")
    # The detail rows on the page: a month's first one is where its links
    # lead.
    first_rows = {}
    for place, month in DETAIL_ROW.findall(table(page, "details")):
        if month in first_rows:
            c.equal(place, "", "a later detail row of %s is a link's place" % month)
        else:
            first_rows[month] = place
            c.equal(place, "d-" + month, "place of %s's first detail row" % month)
    # The table: each block the report writes, as far as the page keeps them.
    rows = [(LINK.findall(r), cells(r)) for r in part(table(page, "months"), "<tbody>", "</tbody>")]
    c.equal(len(rows), min(len(blocks), PAGE_MONTHS), "rows of the month table")
    for (links, got), want in zip(rows, blocks):
        month = month_of_label(want[0])
        label = iso_month(month) if month is not None else html.escape(want[0].strip())
        what = "month row %s" % want[0]
        if len(got) != 5:
            c.fail("%s: %r" % (what, got))
            continue
        c.equal(got[0], label, what + "'s month")
        c.equal([c.plain(f, what) for f in got[1:]], list(want[1:]), what + "'s figures")
        link = "#d-" + label if label in first_rows else None
        c.equal(links[0][0] if links else None, link, what + "'s link")
    notes = re.findall(r'<p class="note"[^>]*>([^<]*)</p>', page)
    left_out = next((re.match(r"[\d,]+", n).group(0) for n in notes
                     if "later subtotal blocks are left out" in n), "0")
    c.equal(int(left_out.replace(",", "")), max(0, len(blocks) - PAGE_MONTHS), "blocks left out")
    months = [month_of_label(b[0]) for b in blocks]
    dated = [m for m in months if m is not None]
    c.equal(any("not in date order" in n for n in notes), len(set(dated)) < len(dated),
            "the note of months in more than one block")
    c.equal(any("name no month" in n for n in notes), len(dated) < len(months),
            "the note of blocks without a month")
    # The total row and the headline fees count every block.
    total_cents = sum(cents_of(b[1]) for b in blocks)
    payments = sum(int(b[2]) for b in blocks)
    fee_cents = sum(cents_of(b[3]) for b in blocks)
    foot = cells(table(page, "months")[table(page, "months").index("<tfoot>"):])
    per_payment = dollars((fee_cents + payments // 2) // payments) if payments else ""
    c.equal(foot, ["Total, %s block%s" % (grouped(str(len(blocks))), "" if len(blocks) == 1
                                         else "s"),
                   dollars(total_cents), grouped(str(payments)), dollars(fee_cents), per_payment],
            "month total row")
    c.equal(headline(page).get("fees"), dollars(fee_cents), "headline fees")
    # The charts: every calendar month from the first to the last, by
    # quarter past 36 months and by year past 120, the blocks of a month
    # taken together.
    if not dated:
        check_columns(c, page, "months-chart", [])
        return
    first, last = min(dated), max(dated)
    size = 12 if last - first + 1 > 120 else 3 if last - first + 1 > 36 else 1
    paid, fees = [], []
    for at in range(first - first % size, last + 1, size):
        if size == 12:
            label = str(at // 12)
        elif size == 3:
            label = "%d Q%d" % (at // 12, at % 12 // 3 + 1)
        else:
            label = iso_month(at)
        inside = [b for b, m in zip(blocks, months) if m is not None and at <= m < at + size]
        cents = sum(cents_of(b[1]) for b in inside)
        count = sum(int(b[2]) for b in inside)
        fee = sum(cents_of(b[3]) for b in inside)
        link = next(("#d-" + iso_month(m) for m in range(at, at + size)
                     if iso_month(m) in first_rows), None)
        paid.append((label, cents / 100, "%s: paid %s in %s" % (label, dollars(cents),
                                                              payments_word(count)), link))
        fees.append((label, fee / 100, "%s: estimated fee %s" % (label, dollars(fee)), None))
    check_columns(c, page, "months-chart", paid)
    check_columns(c, page, "fees-chart", fees, bar_class="fee")
    by = {1: "month", 3: "quarter", 12: "year"}[size]
    for name, bars, largest in (("months-chart", paid, "amount"), ("fees-chart", fees, "fee")):
        description = "%s %s%s from %s to %s; the largest %s %s." % (
            grouped(str(len(bars))), by, "" if len(bars) == 1 else "s", bars[0][0], bars[-1][0],
            largest, dollars(round(max(b[1] for b in bars) * 100)))
        c.equal(('<desc id="%s-desc">%s' % (name, description)) in page, True,
                "%s's description %r" % (name, description))


def check_leads(c, report_lines, page):
    leads = [int(m.group(1)) for m in map(LEAD_LINE.match, report_lines) if m]
    longest = max([0] + leads)
    bars = []
    below = sum(1 for lead in leads if lead < 0)
    if below:
        bars.append(("<0", below))
    for days in range(min(longest, LEAD_BARS - 1) + 1):
        gathers = days == LEAD_BARS - 1 and longest > days
        count = sum(1 for lead in leads if lead == days or (gathers and lead > days))
        bars.append(("%d%s" % (days, "+" if gathers else ""), count))
    check_columns(c, page, "lead-chart",
                  [(label, float(count), "%s %s: %s" % (label, "day" if label == "1" else "days",
                                                       payments_word(count)), None)
                   for label, count in bars], whole=True, bar_class="lead")


def check_listing(c, report_lines, report, page):
    listing = [(n.rstrip(), p, a) for n, p, a in
               (m.groups() for m in map(LISTING_LINE.match, report_lines) if m)]
    total = next((m.groups() for m in map(LISTING_TOTAL.match, report_lines) if m), None)
    if not total:
        c.fail("no listing total in the report")
        return
    c.equal(int(total[0]), len(listing), "the report's payees")
    # The page keeps the largest payees (of two alike the earlier), in the
    # listing's order.
    largest = sorted(range(len(listing)), key=lambda i: (-cents_of(listing[i][2]), i))
    kept = [listing[i] for i in sorted(largest[:PAGE_PAYEES])]
    rows = [cells(r) for r in part(table(page, "payees"), "<tbody>", "</tbody>")]
    c.equal([(html.unescape(r[0]), c.plain(r[1], "payee count"), c.plain(r[2], "payee amount"))
             for r in rows if len(r) == 3], kept, "payee table")
    caption = re.search(r'<caption id="payees-caption">([^<]*)</caption>', page).group(1)
    left_out = re.search(r'id="payees-left-out">The report lists ([\d,]+) more payees', page)
    if len(listing) > PAGE_PAYEES:
        c.equal(caption.startswith("The 1,000 payees with the largest amounts"), True,
                "payee caption %r" % caption)
        c.equal(left_out and left_out.group(1), grouped(str(len(listing) - PAGE_PAYEES)),
                "payees left out")
    else:
        c.equal(caption.startswith("Every payee"), True, "payee caption %r" % caption)
        c.equal(left_out, None, "payees left out")
    foot = cells(table(page, "payees")[table(page, "payees").index("<tfoot>"):])
    c.equal(foot, ["Payees: " + grouped(total[0]), grouped(total[1]), grouped(total[2])],
            "payee totals")
    # The chart of the ten largest, the largest first.
    top = [listing[i] for i in largest[:CHART_PAYEES]]
    check_payee_chart(c, page, top, len(top) == CHART_PAYEES)
    # The headline: transmitted and pending make the listing's total, the
    # stopped ones apart.
    figures = headline(page)
    pending_lines = [cents_of(DETAIL_LINE.match(line).group(1)) for line in report_lines
                     if "<Not Transmitted>" in line and DETAIL_LINE.match(line)]
    paid_cents = cents_of(total[2])
    c.equal(figures.get("paid-amount"), dollars(paid_cents), "headline paid")
    c.equal(figures.get("paid-count"), grouped(total[1]), "headline payments")
    c.equal(figures.get("pending-count"), grouped(str(len(pending_lines))), "headline pending")
    c.equal(figures.get("sent-count"), grouped(str(int(total[1]) - len(pending_lines))),
            "headline transmitted")
    pending = c.plain(figures.get("pending-amount", ""), "headline pending amount", True)
    sent = c.plain(figures.get("sent-amount", ""), "headline transmitted amount", True)
    if GROUPED.match(pending.replace("$", "")) and GROUPED.match(sent.replace("$", "")):
        c.equal(cents_of(sent) + cents_of(pending), paid_cents,
                "transmitted and pending make the total")
        # The program adds in single precision: a cent in ten million.
        c.near(cents_of(pending), sum(pending_lines), "headline pending amount",
               1 + sum(abs(p) for p in pending_lines) * len(pending_lines) * 2 ** -24)
    c.equal(figures.get("stopped-count"), grouped(str(report.count("Data Prior To Stop Pymt"))),
            "headline stopped")


def check_payee_chart(c, page, top, ten):
    heading = "The ten largest payees" if ten else "The payees by amount"
    c.equal(('<h3 id="payees-chart-heading">%s</h3>' % heading) in page, True, "payee chart title")
    values = [cents_of(a) / 100 for _, _, a in top]
    if not any(v > 0 for v in values):
        c.equal('<p class="no-chart" id="payees-chart">' in page, True, "payee chart is empty")
        return
    start = page.index('aria-labelledby="payees-chart-title"><svg')
    chart = page[start:page.index("</svg>", start)]
    step, steps = axis_for(max(values), False)
    labels = [tick_label(step * i, step * steps, step) for i in range(steps + 1)]
    right = WIDTH - RIGHT - max(len(t) for t in labels) * CHAR_WIDTH / 2
    plot_width = right - NAME_ROOM
    base = TOP + ROW * len(top)
    ticks = TICK.findall(chart)
    c.equal([t[2] for t in ticks], labels, "payee chart axis labels")
    for i, tick in enumerate(ticks):
        c.near(float(tick[0]), NAME_ROOM + plot_width * i / steps,
               "payee tick %s's place" % tick[2])
        c.near(float(tick[1]), base + 16, "payee tick %s's height" % tick[2])
    c.equal(BASE_LINE.findall(chart), [("%.1f" % NAME_ROOM, "%.1f" % TOP, "%.1f" % NAME_ROOM,
                                        "%.1f" % base)], "payee chart base line")
    drawn = BAR.findall(chart)
    c.equal(len(drawn), len(top), "payee bars")
    names = LABEL.findall(chart)
    for i, ((name, count, amount), value, got) in enumerate(zip(top, values, drawn)):
        what = "payee bar %s" % name
        c.equal(html.unescape(got[8]), "%s: %s in %s" % (name, dollars(cents_of(amount)),
                                                         payments_word(int(count))),
                what + "'s figures")
        c.equal(got[7], amount, what + "'s value")
        c.near(float(got[3]), NAME_ROOM, what + "'s start")
        c.near(float(got[4]), TOP + ROW * i + 4, what + "'s place")
        c.near(float(got[6]), ROW - 8, what + "'s thickness")
        c.near(float(got[5]), max(plot_width * max(value, 0.0) / (step * steps), 1.0),
               what + "'s length")
        shown = name if len(name) <= 30 else name[:30] + "\u2026"
        c.equal(html.unescape(names[i][2]) if i < len(names) else None, shown, what + "'s name")


def unmarked(c, figure, what):
    """A figure of a note without its grouping, its dollar sign kept."""
    plain = c.plain(figure, what, "$" in figure)
    return plain.replace("-", "-$", 1) if figure.startswith("-$") else (
        "$" + plain if figure.startswith("$") else plain)


def check_notes(c, report_lines, report, page):
    leads = [m for m in map(LEAD_LINE.match, report_lines) if m]
    listing = next((m.groups() for m in map(LISTING_TOTAL.match, report_lines) if m), None)
    payments = int(listing[1]) if listing else 0
    notes = {r[0]: r[1] for r in map(cells, part(table(page, "notes"), "<tbody>", "</tbody>"))
             if len(r) == 2}
    for name, pattern, none_when in NOTES:
        found = re.search(pattern, report)
        if not found:
            c.equal(name in notes, False, "%s shown, not in the report" % name)
            continue
        want = re.sub(r"\$ +", "$", found.group(1))
        share = re.match(r"\d+", want)
        if (none_when == "share" and int(share.group(0)) > 100
                or none_when == "payments" and payments == 0
                or none_when == "leads" and not leads):
            want = "none"
        got = notes.get(name, "missing")
        # Each figure of the note without its grouping, which must be there.
        got = re.sub(r"-?\$?[\d,]+(?:\.\d+)?", lambda f: unmarked(c, f.group(0), name), got)
        c.equal(got, want, "usage note %s" % name)
    c.equal(len(notes), sum(1 for _, pattern, _ in NOTES if re.search(pattern, report)),
            "usage notes")
    lead = headline(page).get("lead-times")
    if leads:
        days = {name: re.search(pattern, report).group(1).split()[0]
                for name, pattern, _ in NOTES if "lead-time" in name}
        c.equal(lead, "%s / %s / %s" % tuple(grouped(days[n]) for n in (
            "Minimum lead-time", "Average xmit-to-payment lead-time", "Maximum lead-time")),
                "headline lead times")
    else:
        c.equal(lead, "none", "headline lead times")


# Small exports of the edges: lead times below zero and past the chart's
# last bar, a month without a payment, names to escape; pending payments
# only, so that no lead time was counted. Each record: date, amount, check
# number, payee, first address line.
SMALL_EXPORTS = {
    "leads.qif": (
        (" 1/ 2/93", "1,200.00", None, "Deposit", None),
        (" 1/ 5/93", "-45.10", "E-PMT", "Q&A UTILITIES", "1111-222-3  01/08/93"),
        (" 1/20/93", "-300.00", "E-PMT", "ACME <LOANS>", "2222-333-4  12/20/92"),
        (" 1/21/93", "-12.00", "FIXED", "ACME <LOANS>", "2222-333-5  01/21/93"),
        (" 3/ 4/93", "-99.99", "E-PMT", "Q&A UTILITIES", "3333-444-5  02/27/93"),
        (" 3/ 9/93", "-10.00", ">>>>>", "LATE PAYEE", None),
    ),
    "pending.qif": (
        (" 6/ 2/93", "800.00", None, "Deposit", None),
        (" 6/ 5/93", "-45.10", ">>>>>", "ONLY PENDING", None),
        (" 7/ 1/93", "-20.00", ">>>>>", "ONLY PENDING", None),
    ),
}


def write_export(path, records):
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write("!Type:Bank\r\n")
        for date, amount, number, payee, address in records:
            fields = [("D", date), ("T", amount), ("C", "X"), ("N", number), ("P", payee),
                      ("A", address)]
            f.write("".join("%s%s\r\n" % (k, v) for k, v in fields if v is not None) + "^\r\n")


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
        exports = [example]
        for name, records in SMALL_EXPORTS.items():
            exports.append(os.path.join(folder, name))
            write_export(exports[-1], records)
        # Five years, charted by quarter; then several blocks of the export,
        # more months than the page's table keeps (the years wrap, so months
        # repeat) and more payees than its payee table keeps, so that the
        # months are made ahead by the workers too.
        for name, records, payees in (("quarters.qif", "2000", "60"),
                                      ("made.qif", "40000", "1500")):
            exports.append(os.path.join(folder, name))
            subprocess.run([sys.executable, generator, "--records", records, "--payees", payees,
                            "--lf", "--output", exports[-1]], check=True)
        for export in exports:
            for extra in (False, True):
                pages = set()
                for workers in (0, 3):
                    name = "%s%s, %d workers" % (os.path.basename(export),
                                                  " /x" if extra else "", workers)
                    report, page = run(tolb, folder, export, extra, workers)
                    pages.add(re.sub(r"<dt>Run on</dt><dd>.*?</dd>", "", page))
                    c = checker(name)
                    lines = report.split("\n")
                    check_months(c, lines, page, extra)
                    check_leads(c, lines, page)
                    check_listing(c, lines, report, page)
                    check_notes(c, lines, report, page)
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

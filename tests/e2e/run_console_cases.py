#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real tolb binary over a table of command lines and compares its
whole console output (standard output, byte for byte) and its exit status.

Usage: run_console_cases.py PATH_TO_TOLB [CASE_NAME...]

Each case runs in a fresh temporary directory with LC_ALL=C. Afterwards the
export must hold the same bytes, every file that was there before must be
unchanged unless the run was allowed to overwrite it, and no file other
than the expected report may have appeared.
"""

import os
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time
import shutil

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_text import (  # noqa: E402
    BANNER, VERSION, USAGE, NOT_EXPORT, NO_PAYMENTS, EXTRA_RATE, DEFAULT_REPORT,
    USER_ABORT, GOODBYE, error_stop, user_stop, cannot_open_export,
    cannot_open_report, report_is_export, unknown_option, overwrite_question,
    scan, normal_end)

ONE_PAYMENT = (b"!Type:Bank\n"
               b"D 1/15/93\nT-10.00\nNE-PMT\nPPOWER CO\n^\n")

# Enough lines after the header that keys on standard input are still
# being taken when the third line is read.
SEVERAL_RECORDS = (b"!Type:Bank\r\n"
                   b"D 1/15/93\r\nT-10.00\r\nNE-PMT\r\nPPOWER CO\r\n^\r\n"
                   b"D 1/16/93\r\nT-20.00\r\nNE-PMT\r\nPWATER CO\r\n^\r\n")



def marked(word):
    """An export whose one payment carries `word` in its check number."""
    return (b"!Type:Bank\nD 1/15/93\nT-10.00\nN%s 1042\nPPOWER CO\n^\n"
            % word.encode("latin-1"))


def near_misses(word, near):
    """One payment whose check number carries `word`, after records whose
    check numbers hold the texts `near` (paid to NEAR MISS)."""
    records = b"".join(b"D 1/14/93\nT-%d.00\nN%s\nPNEAR MISS\n^\n" % (5 + i, n.encode())
                       for i, n in enumerate(near))
    return (b"!Type:Bank\n" + records
            + b"D 1/15/93\nT-10.00\nN%s\nPPOWER CO\n^\n" % word.encode())


# Words that can be marks: one byte, the longest, the outermost printable
# bytes, and option names, which after --mark are words like any other.
GOOD_WORDS = ("EFT", "X", "BILLPAY-ONLIN", "!~", "--csv", "--")
# A word that is empty, too long, holds a blank or a byte outside
# printable ASCII.
BAD_WORDS = ("", "BILLPAY-ONLINE", "BILL PAY", "EFT\t", "EFT\x7f", "\x1bEFT",
             "EFT\xc9")
NINE_WORDS = ("EFT", "ONLINE", "BILLPAY", "WEB", "ACH", "DEBIT", "AUTOPAY",
              "XFER", "EPAY")

OLD_REPORT = b"an earlier report\r\n\f"
OLD_CSV = b"an,earlier,file\r\n"
OLD_PAGE = b"<!DOCTYPE html><title>an earlier page</title>\n"
PAGE_START = b"<!DOCTYPE html>"
# Only a page written to its end holds this element.
PAGE_WHOLE = b'<footer id="whole">'
PAGE_END = b"</body>\n</html>\n"
PAGE_CUT = b"This page is cut short"
CSV_HEADER = (b"class,date,amount,cleared,payee,confirmation,transmitted_on,"
              b"lead_days,stop_note\r\n")

# Pre-existing entries other than plain files.
DIRECTORY = ("dir",)
FIFO = ("fifo",)


def hard_link(target):
    return ("hardlink", target)


def symbolic_link(target):
    return ("symlink", target)


def hint(counts):
    """The line that names the debits' most frequent check-number words."""
    first = counts.split(b" ")[0]
    return b"\r\nCheck numbers in it: " + counts + b" - try --mark " + first


def debits(*numbers, header=b"!Type:Bank\n"):
    """An export of one debit for each check number given."""
    return header + b"".join(b"D 1/15/93\nT-10.00\nN" + n + b"\nPSHOP\n^\n"
                             for n in numbers)


# The counting rules of the hint: each export, and the counts its line
# shows (None: no line at all).
HINT_CASES = [
    ("most frequent first, three at the most",
     debits(b"EFT", b"ATM", b"EFT", b"TXFR", b"EFT", b"ATM", b"DEP", b"DEP"),
     b"EFT 3, ATM 2, DEP 2"),
    ("equal counts in byte order", debits(b"atm", b"EFT", b"ATM", b"Zelle"),
     b"ATM 1, EFT 1, Zelle 1"),
    ("fewer words than three", debits(b"ONLINE", b"ONLINE"), b"ONLINE 2"),
    ("all digits is no word", debits(b"1042", b"1043", b"12A"), b"12A 1"),
    ("none but numbers: no line", debits(b"1042", b"1043"), None),
    ("credits do not count",
     b"!Type:Bank\nD 1/15/93\nT10.00\nNDEP\n^\n"
     b"D 1/15/93\nT-10.00\nT10.00\nNXFER\n^\n"
     b"D 1/15/93\nT10.00\nT-5.00\nNATM\n^\n", b"ATM 1"),
    ("a record without an amount does not count",
     b"!Type:Bank\nD 1/15/93\nNDEP\n^\n", None),
    ("13 characters count, 14 do not",
     debits(b"ABCDEFGHIJKLM", b"ABCDEFGHIJKLMN", b"ABCDEFGHIJKLMNOP"),
     b"ABCDEFGHIJKLM 1"),
    ("the word ends at a blank or a tab",
     debits(b"EFT 1042", b"EFT\t1043", b" ATM", b"\tATM"), b"EFT 2"),
    ("a word is cut with its check number at 14 characters",
     debits(b"ABCDEFGHIJKLM XYZ"), b"ABCDEFGHIJKLM 1"),
    ("bytes outside printable ASCII make no word",
     debits(b"EFT\xc9", b"EFT\x7f", b"EFT\x0b1"), None),
    ("the last N line counts",
     b"!Type:Bank\nD 1/15/93\nT-10.00\nNATM\nNEFT\n^\n", b"EFT 1"),
    ("records after a '!' line do not count",
     debits(b"EFT") + b"!Account\n" + debits(b"ATM", b"ATM", header=b""),
     b"EFT 1"),
    ("a record without '^' does not count",
     debits(b"EFT") + b"D 1/15/93\nT-10.00\nNATM\n", b"EFT 1"),
    ("CR LF line ends", debits(b"EFT").replace(b"\n", b"\r\n"), b"EFT 1"),
    ("a word before the header does not count",
     debits(b"ATM", header=b"") + debits(b"EFT"), b"EFT 1"),
]


def normal(export_shown=b"A.QIF", report_shown=b"Tolb.rpt", before=b""):
    """Console of a run that reaches its normal end."""
    return BANNER + before + scan(export_shown) + normal_end(report_shown)


CASES = [
    # --- no export to work on -------------------------------------------
    dict(name="bare command shows the usage screen", export=None, args=[],
         stdout=USAGE, status=0),
    *[dict(name="sole argument %s shows the usage screen" % flag,
           args=[flag], stdout=USAGE, status=0)
      for flag in ("--help", "-h", "-?", "/?")],
    dict(name="--version shows the banner's two lines, the version first",
         args=["--version"], stdout=VERSION, status=0),
    dict(name="--help beside another argument names an export",
         args=["--help", "out.rpt"], report="out.rpt",
         stdout=BANNER + error_stop(cannot_open_export(b"--HELP")), status=1),
    dict(name="missing export", export=None, args=["missing.qif"],
         stdout=BANNER + error_stop(cannot_open_export(b"MISSING.QIF")),
         status=1),
    dict(name="missing export keeps an existing report", export=None,
         args=["missing.qif"], files={"Tolb.rpt": OLD_REPORT},
         stdout=BANNER + error_stop(cannot_open_export(b"MISSING.QIF")),
         status=1, report_state="unchanged"),
    dict(name="directory as export", export=None, args=["Exports.d"],
         files={"Exports.d": DIRECTORY},
         stdout=BANNER + error_stop(cannot_open_export(b"EXPORTS.D")),
         status=1),

    # --- the export check ---------------------------------------------------
    dict(name="FIFO as export is refused without waiting for a writer",
         export=None, args=["pipe.qif"], files={"pipe.qif": FIFO},
         stdout=BANNER + error_stop(cannot_open_export(b"PIPE.QIF")),
         status=1),
    dict(name="empty export", export=b"", args=["a.qif"],
         stdout=BANNER + error_stop(NOT_EXPORT), status=1),
    dict(name="no header", args=["a.qif"],
         export=b"!Type:Cash\nD 1/15/93\nT-10.00\nNE-PMT\n^\n",
         stdout=BANNER + error_stop(NOT_EXPORT), status=1),
    *[dict(name="header %r in other letter case" % header, args=["a.qif"],
           export=header + b"\nD 1/15/93\nT-10.00\nNE-PMT\n^\n",
           stdout=BANNER + error_stop(NOT_EXPORT), status=1)
      for header in (b"!type:bank", b"!Type:BANK", b"!TYPE:BANK")],
    dict(name="header behind a Ctrl-Z is not seen", args=["a.qif"],
         export=b"\x1a!Type:Bank\nNE-PMT\n^\n",
         stdout=BANNER + error_stop(NOT_EXPORT), status=1),
    dict(name="header on the last line", args=["a.qif"],
         export=b"!Option:AutoSwitch\nNE-PMT\n!Type:Bank\n",
         stdout=BANNER + error_stop(NO_PAYMENTS), status=1),
    dict(name="header on the last line without line end", args=["a.qif"],
         export=b"NE-PMT\n!Type:Bank",
         stdout=BANNER + error_stop(NO_PAYMENTS), status=1),
    dict(name="markers only before the header", args=["a.qif"],
         export=(b"NE-PMT\nN>>>>>\nNFIXED\n!Type:Bank\n"
                 b"D 1/15/93\nT-10.00\nN101\nPPOWER CO\n^\n"),
         stdout=BANNER + error_stop(NO_PAYMENTS), status=1),
    dict(name="markers in lower case do not count", args=["a.qif"],
         export=b"!Type:Bank\nD 1/15/93\nT-10.00\nNe-pmt\nMfixed >>>>\n^\n",
         stdout=BANNER + error_stop(NO_PAYMENTS, hint(b"e-pmt 1")), status=1),
    dict(name="refused export asks nothing and keeps the report",
         args=["a.qif"], export=b"!Type:Bank\nD 1/15/93\n^\n",
         files={"Tolb.rpt": OLD_REPORT}, stdin=b"y",
         stdout=BANNER + error_stop(NO_PAYMENTS), status=1,
         report_state="unchanged"),
    dict(name="header among other text, CRLF line ends", args=["a.qif"],
         export=b"  !Type:Bank account\r\nD 1/15/93\r\nT-1.00\r\nNE-PMT\r\n^\r\n",
         stdout=normal(before=DEFAULT_REPORT), status=0,
         report_state="written"),

    # --- arguments and the fee-plan option ---------------------------------
    dict(name="one argument: default report", args=["a.qif"],
         stdout=normal(before=DEFAULT_REPORT), status=0,
         report_state="written", report_lacks=b"12.95"),
    dict(name="export name shown upper-cased, other bytes kept",
         export_path="In/My-export_\xe9.qif", args=["In/My-export_\xe9.qif"],
         stdout=normal(export_shown="IN/MY-EXPORT_\xe9.QIF".encode("latin-1"),
                       before=DEFAULT_REPORT),
         status=0, report_state="written"),
    dict(name="names longer than 99 characters are used and shown whole",
         export_path="e" * 150 + ".qif", args=["e" * 150 + ".qif",
                                                "r" * 120 + ".rpt"],
         report="r" * 120 + ".rpt",
         stdout=normal(export_shown=b"E" * 150 + b".QIF",
                       report_shown=b"R" * 120 + b".RPT"),
         status=0, report_state="written"),
    *[dict(name="two arguments, second %s: default report, extra rate" % opt,
           args=["a.qif", opt], stdout=normal(before=EXTRA_RATE
                                              + DEFAULT_REPORT),
           status=0, report_state="written", report_has=b"Fee: $ 12.95")
      for opt in ("/x", "/X")],
    dict(name="two arguments, second a report name", args=["a.qif", "out.rpt"],
         report="out.rpt", stdout=normal(report_shown=b"OUT.RPT"), status=0,
         report_state="written", report_lacks=b"12.95"),
    *[dict(name="two arguments, near-option %s is a report name" % arg,
           args=["a.qif", arg], report=arg,
           stdout=normal(report_shown=arg.upper().encode()), status=0,
           report_state="written", report_lacks=b"12.95")
      for arg in ("-x", "x", "-X")],
    *[dict(name="three arguments, third %s" % opt,
           args=["a.qif", "out.rpt", opt], report="out.rpt",
           stdout=normal(report_shown=b"OUT.RPT", before=EXTRA_RATE),
           status=0, report_state="written", report_has=b"Fee: $ 12.95")
      for opt in ("/x", "/X")],
    dict(name="four arguments: the fourth is ignored",
         args=["a.qif", "out.rpt", "/x", "whatever"], report="out.rpt",
         stdout=normal(report_shown=b"OUT.RPT", before=EXTRA_RATE),
         status=0, report_state="written", report_has=b"Fee: $ 12.95"),
    *[dict(name="three arguments, unknown option %r" % opt,
           args=["a.qif", "out.rpt", opt], report="out.rpt",
           stdout=BANNER + error_stop(unknown_option(opt.encode())),
           status=1)
      for opt in ("-x", "/xx", "/Extra", "")],
    dict(name="unknown option keeps an existing report, asks nothing",
         args=["a.qif", "out.rpt", "x"], report="out.rpt",
         files={"out.rpt": OLD_REPORT}, stdin=b"y",
         stdout=BANNER + error_stop(unknown_option(b"x")), status=1,
         report_state="unchanged"),
    dict(name="unknown option comes after the export check",
         args=["a.qif", "out.rpt", "-x"], report="out.rpt",
         export=b"!Type:Bank\nD 1/15/93\n^\n",
         stdout=BANNER + error_stop(NO_PAYMENTS), status=1),

    # --- an existing report --------------------------------------------------
    *[dict(name="existing default report answered %r" % key,
           args=["a.qif"], files={"Tolb.rpt": OLD_REPORT}, stdin=key,
           stdout=normal(before=DEFAULT_REPORT
                         + overwrite_question(b"Tolb.rpt") + echo),
           status=0, report_state="written")
      for key, echo in ((b"y", b"y"), (b"Y", b"Y"), (b"q", b"q"),
                        (b"\n", b""), (b"\r", b""))],
    *[dict(name="existing default report answered %r" % key,
           args=["a.qif"], files={"Tolb.rpt": OLD_REPORT}, stdin=key,
           stdout=BANNER + user_stop(DEFAULT_REPORT,
                                     overwrite_question(b"Tolb.rpt"), echo),
           status=2, report_state="unchanged")
      for key, echo in ((b"n", b"n"), (b"N", b"N"), (b"\x1b", b""),
                        (b"\x1b[A", b""))],
    dict(name="existing default report not answered (stdin /dev/null)",
         args=["a.qif"], files={"Tolb.rpt": OLD_REPORT}, stdin=None,
         stdout=BANNER + user_stop(DEFAULT_REPORT,
                                   overwrite_question(b"Tolb.rpt")),
         status=2, report_state="unchanged"),
    dict(name="existing named report answered y, name shown upper-cased",
         args=["a.qif", "Out.rpt"], report="Out.rpt",
         files={"Out.rpt": OLD_REPORT}, stdin=b"y",
         stdout=normal(report_shown=b"OUT.RPT",
                       before=overwrite_question(b"OUT.RPT") + b"y"),
         status=0, report_state="written"),
    dict(name="existing report longer than the new one is emptied first",
         args=["a.qif", "Out.rpt"], report="Out.rpt",
         files={"Out.rpt": b"an earlier, longer report\r\n" * 40000}, stdin=b"y",
         stdout=normal(report_shown=b"OUT.RPT",
                       before=overwrite_question(b"OUT.RPT") + b"y"),
         status=0, report_state="written"),
    dict(name="existing named report with /x answered n",
         args=["a.qif", "out.rpt", "/x"], report="out.rpt",
         files={"out.rpt": OLD_REPORT}, stdin=b"n",
         stdout=BANNER + user_stop(EXTRA_RATE, overwrite_question(b"OUT.RPT"),
                                   b"n"),
         status=2, report_state="unchanged"),
    dict(name="existing dot-file report is asked about",
         args=["a.qif", ".out"], report=".out", files={".out": OLD_REPORT},
         stdin=b"N",
         stdout=BANNER + user_stop(overwrite_question(b".OUT"), b"N"),
         status=2, report_state="unchanged"),
    dict(name="symbolic link to another file as report is asked about",
         args=["a.qif", "link.rpt"], report="link.rpt",
         files={"real.rpt": OLD_REPORT, "link.rpt": symbolic_link("real.rpt")},
         stdin=b"n",
         stdout=BANNER + user_stop(overwrite_question(b"LINK.RPT"), b"n"),
         status=2, report_state="unchanged"),

    # --- the payments as CSV ------------------------------------------------
    dict(name="--csv writes the CSV file beside the report",
         args=["--csv", "pay.csv", "a.qif", "r.rpt"], report="r.rpt", csv="pay.csv",
         stdout=normal(report_shown=b"R.RPT"), status=0, report_state="written",
         csv_state="written", csv_rows=1),
    dict(name="-- ends the options: an export named --csv",
         export_path="--csv", args=["--", "--csv", "r.rpt"], report="r.rpt",
         stdout=normal(export_shown=b"--CSV", report_shown=b"R.RPT"), status=0,
         report_state="written"),
    dict(name="--csv without a file name shows the usage screen",
         export=None, args=["--csv"], stdout=USAGE, status=1),
    dict(name="--csv with no export after it shows the usage screen",
         export=None, args=["--csv", "pay.csv"], stdout=USAGE, status=1),
    dict(name="CSV file is the export", args=["--csv", "a.qif", "a.qif", "r.rpt"],
         report="r.rpt", csv="a.qif",
         stdout=BANNER + error_stop(b"\r\nError: Output file 'A.QIF' is the export"
                                    b" source file!"), status=1),
    dict(name="CSV file is a hard link to the report",
         args=["--csv", "link.csv", "a.qif", "r.rpt"], report="r.rpt", csv="link.csv",
         files={"r.rpt": OLD_REPORT, "link.csv": hard_link("r.rpt")}, stdin=b"yy",
         stdout=BANNER + error_stop(b"\r\nError: CSV file 'LINK.CSV' is the output"
                                    b" report file!"), status=1,
         report_state="unchanged"),
    *[dict(name="existing CSV file, answer %r" % key,
           args=["--csv", "pay.csv", "a.qif", "r.rpt"], report="r.rpt", csv="pay.csv",
           files={"pay.csv": OLD_CSV}, stdin=key,
           stdout=BANNER + overwrite_question(b"PAY.CSV") + shown + user_stop(),
           status=2)
      for key, shown in ((b"n", b"n"), (b"\x1b", b""), (b"", b""))],
    dict(name="existing CSV file, answer 'y'",
         args=["--csv", "pay.csv", "a.qif", "r.rpt"], report="r.rpt", csv="pay.csv",
         files={"pay.csv": OLD_CSV}, stdin=b"y",
         stdout=BANNER + overwrite_question(b"PAY.CSV") + b"y"
         + normal(report_shown=b"R.RPT")[len(BANNER):], status=0,
         report_state="written", csv_state="written", csv_rows=1),
    dict(name="CSV file that cannot be written out (/dev/full)",
         args=["--csv", "/dev/full", "a.qif", "r.rpt"], report="r.rpt",
         stdout=BANNER + scan(b"A.QIF") + error_stop(
             b"\r\nError: Cannot write CSV file '/DEV/FULL'"),
         status=1, report_state="written"),

    # --- the run's own marks -------------------------------------------------
    dict(name="a word of the program's own is no payment without --mark",
         export=marked("EFT"), args=["a.qif"],
         stdout=BANNER + error_stop(NO_PAYMENTS, hint(b"EFT 1")), status=1),
    *[dict(name="--mark %r finds the payment" % word, export=marked(word),
           args=["--mark", word, "a.qif", "r.rpt"], report="r.rpt",
           stdout=normal(report_shown=b"R.RPT"), status=0,
           report_state="written")
      for word in GOOD_WORDS],
    *[dict(name="hint: " + name, export=export, args=["a.qif"],
           stdout=BANNER + error_stop(NO_PAYMENTS,
                                      hint(counts) if counts else b""),
           status=1)
      for name, export, counts in HINT_CASES],
    # Check numbers that hold a word of --mark but for its last byte, or
    # only at their very end but for it, count for nothing.
    *[dict(name="--mark %r counts no check number that holds all of it but its "
                "last byte (%s)" % (word, ", ".join(near)),
           export=near_misses(word, near), args=["--mark", word, "a.qif", "r.rpt"],
           report="r.rpt", stdout=normal(report_shown=b"R.RPT"), status=0,
           report_state="written", report_has=b"POWER CO", report_lacks=b"NEAR MISS")
      for word, near in (("DD", ("DEP", "DIV", "D")), ("EFT", ("EFX 12", "7 EF")),
                         ("X", ("1042",)))],
    dict(name="--mark is looked for in the letter case typed",
         export=marked("EFT"), args=["--mark", "eft", "a.qif"],
         stdout=BANNER + error_stop(NO_PAYMENTS, hint(b"EFT 1")), status=1),
    *[dict(name="--mark %r shows the usage screen" % word, export=marked("EFT"),
           args=["--mark", word, "a.qif"], stdout=USAGE, status=1)
      for word in BAD_WORDS],
    dict(name="eight --mark words, the last one found",
         export=marked(NINE_WORDS[7]),
         args=[a for w in NINE_WORDS[:8] for a in ("--mark", w)] + ["a.qif"],
         stdout=normal(before=DEFAULT_REPORT), status=0, report_state="written"),
    dict(name="a ninth --mark shows the usage screen",
         export=marked(NINE_WORDS[0]),
         args=[a for w in NINE_WORDS for a in ("--mark", w)] + ["a.qif"],
         stdout=USAGE, status=1),
    dict(name="--mark without a word shows the usage screen",
         export=None, args=["--mark"], stdout=USAGE, status=1),
    dict(name="--mark with no export after it shows the usage screen",
         export=None, args=["--mark", "EFT"], stdout=USAGE, status=1),
    *[dict(name="--mark and --csv in the order %s" % " ".join(options),
           export=marked("EFT"), args=list(options) + ["a.qif", "r.rpt"],
           report="r.rpt", csv="pay.csv", stdout=normal(report_shown=b"R.RPT"),
           status=0, report_state="written", csv_state="written", csv_rows=1)
      for options in (("--mark", "EFT", "--csv", "pay.csv"),
                      ("--csv", "pay.csv", "--mark", "EFT"),
                      ("--mark", "ACH", "--csv", "pay.csv", "--mark", "EFT", "--"))],
    dict(name="-- ends the options: an export named --mark",
         export=marked("EFT"), export_path="--mark",
         args=["--mark", "EFT", "--", "--mark", "r.rpt"], report="r.rpt",
         stdout=normal(export_shown=b"--MARK", report_shown=b"R.RPT"), status=0,
         report_state="written"),
    dict(name="after --mark, --help names an export",
         export=None, args=["--mark", "EFT", "--help"],
         stdout=BANNER + error_stop(cannot_open_export(b"--HELP")), status=1),
    dict(name="--mark with /x", export=marked("EFT"),
         args=["--mark", "EFT", "a.qif", "r.rpt", "/x"], report="r.rpt",
         stdout=normal(report_shown=b"R.RPT", before=EXTRA_RATE), status=0,
         report_state="written"),

    # --- the report as a web page --------------------------------------------
    dict(name="--html writes the page beside the report",
         args=["--html", "pay.html", "a.qif", "r.rpt"], report="r.rpt", html="pay.html",
         stdout=normal(report_shown=b"R.RPT"), status=0, report_state="written",
         html_state="written"),
    *[dict(name="--html and --csv in the order %s" % " ".join(order),
           args=[part for name in order for part in (name, files[name])] + ["a.qif", "r.rpt"],
           report="r.rpt", csv="pay.csv", html="pay.html",
           stdout=normal(report_shown=b"R.RPT"), status=0, report_state="written",
           csv_state="written", csv_rows=1, html_state="written")
      for files in [{"--csv": "pay.csv", "--html": "pay.html"}]
      for order in (("--csv", "--html"), ("--html", "--csv"))],
    dict(name="the last of two --html stands",
         args=["--html", "first.html", "--html", "pay.html", "a.qif", "r.rpt"],
         report="r.rpt", html="pay.html", stdout=normal(report_shown=b"R.RPT"), status=0,
         report_state="written", html_state="written"),
    dict(name="--html without a file name shows the usage screen",
         export=None, args=["--html"], stdout=USAGE, status=1),
    dict(name="--html with no export after it shows the usage screen",
         export=None, args=["--csv", "pay.csv", "--html", "pay.html"], stdout=USAGE,
         status=1),
    dict(name="HTML file is the export", args=["--html", "a.qif", "a.qif", "r.rpt"],
         report="r.rpt",
         stdout=BANNER + error_stop(b"\r\nError: Output file 'A.QIF' is the export"
                                    b" source file!"), status=1),
    dict(name="HTML file is a hard link to the report",
         args=["--html", "link.html", "a.qif", "r.rpt"], report="r.rpt",
         files={"r.rpt": OLD_REPORT, "link.html": hard_link("r.rpt")}, stdin=b"yy",
         stdout=BANNER + error_stop(b"\r\nError: HTML file 'LINK.HTML' is the output"
                                    b" report file!"), status=1,
         report_state="unchanged"),
    dict(name="HTML file is a hard link to the CSV file",
         args=["--csv", "pay.csv", "--html", "link.html", "a.qif", "r.rpt"], report="r.rpt",
         files={"pay.csv": OLD_CSV, "link.html": hard_link("pay.csv")}, stdin=b"yy",
         stdout=BANNER + error_stop(b"\r\nError: HTML file 'LINK.HTML' is the CSV"
                                    b" file!"), status=1),
    *[dict(name="existing HTML file, answer %r" % key,
           args=["--html", "pay.html", "a.qif", "r.rpt"], report="r.rpt", html="pay.html",
           files={"pay.html": OLD_PAGE}, stdin=key,
           stdout=BANNER + overwrite_question(b"PAY.HTML") + shown + user_stop(),
           status=2)
      for key, shown in ((b"n", b"n"), (b"\x1b", b""))],
    dict(name="existing HTML file asked after the CSV file, answer 'y'",
         args=["--html", "pay.html", "--csv", "pay.csv", "a.qif", "r.rpt"], report="r.rpt",
         csv="pay.csv", html="pay.html", files={"pay.html": OLD_PAGE, "pay.csv": OLD_CSV},
         stdin=b"yy",
         stdout=BANNER + overwrite_question(b"PAY.CSV") + b"y"
         + overwrite_question(b"PAY.HTML") + b"y" + normal(report_shown=b"R.RPT")[len(BANNER):],
         status=0, report_state="written", csv_state="written", csv_rows=1,
         html_state="written"),
    dict(name="HTML file that cannot be written out (/dev/full)",
         args=["--html", "/dev/full", "a.qif", "r.rpt"], report="r.rpt",
         stdout=BANNER + scan(b"A.QIF") + error_stop(
             b"\r\nError: Cannot write HTML file '/DEV/FULL'"),
         status=1, report_state="written"),
    dict(name="ESC leaves a page that says it is cut short",
         args=["--html", "pay.html", "a.qif"], export=SEVERAL_RECORDS, stdin=b"ab\x1b",
         html="pay.html",
         stdout=BANNER + DEFAULT_REPORT
         + b"\r\n\r\n<Press ESC to Abort>\r\nProcessing A.QIF "
         + USER_ABORT + GOODBYE,
         status=2, report_state="begun", html_state="cut"),

    # A CSV file that cannot be opened stops the run before any output is
    # emptied: the report answered "y" keeps its bytes, a new one stays empty.
    *[dict(name="CSV file that cannot be opened: %s, report kept" % what,
           args=["--csv", csv, "a.qif", "r.rpt"], report="r.rpt",
           files=dict({"r.rpt": OLD_REPORT}, **extra), stdin=b"y",
           stdout=BANNER + overwrite_question(b"R.RPT") + b"y" + error_stop(
               b"\r\nError: Cannot open CSV file '" + shown + b"'"),
           status=1, report_state="unchanged")
      for what, csv, shown, extra in (
          ("an empty name", "", b"", {}),
          ("a missing folder", "nowhere/x.csv", b"NOWHERE/X.CSV", {}),
          ("a directory", "out.d", b"OUT.D", {"out.d": DIRECTORY}))],
    dict(name="CSV file with an empty name, new report left empty",
         args=["--csv", "", "a.qif", "r.rpt"], report="r.rpt",
         stdout=BANNER + error_stop(b"\r\nError: Cannot open CSV file ''"),
         status=1, report_state="created"),

    # Every output is emptied before the scan, not only the report: an
    # earlier, longer file keeps no tail.
    dict(name="existing CSV file longer than the new one is emptied first",
         args=["--csv", "pay.csv", "a.qif", "r.rpt"], report="r.rpt", csv="pay.csv",
         files={"pay.csv": b"an,earlier,longer,file\r\n" * 40000}, stdin=b"y",
         stdout=BANNER + overwrite_question(b"PAY.CSV") + b"y"
         + normal(report_shown=b"R.RPT")[len(BANNER):], status=0,
         report_state="written", csv_state="written", csv_rows=1),
    dict(name="existing page longer than the new one is emptied first",
         args=["--html", "pay.html", "a.qif", "r.rpt"], report="r.rpt", html="pay.html",
         files={"pay.html": OLD_PAGE * 40000}, stdin=b"y",
         stdout=BANNER + overwrite_question(b"PAY.HTML") + b"y"
         + normal(report_shown=b"R.RPT")[len(BANNER):], status=0,
         report_state="written", html_state="written"),

    # The rules of the file table with files that do not exist yet: two
    # spellings of one new name are one file, found once the first is made;
    # the run stops before anything is written, the new file left empty.
    *[dict(name="new %s named again as %s" % (first, second),
           args=args, report=created, files={"sub": DIRECTORY},
           stdout=BANNER + error_stop(line), status=1, report_state="created")
      for first, second, args, created, line in (
          ("report", "CSV file", ["--csv", "./out.csv", "a.qif", "out.csv"], "out.csv",
           b"\r\nError: CSV file './OUT.CSV' is the output report file!"),
          ("report", "page", ["--html", "sub/../r.rpt", "a.qif", "r.rpt"], "r.rpt",
           b"\r\nError: HTML file 'SUB/../R.RPT' is the output report file!"),
          # The report goes where no file is made, so that the CSV file is
          # the one new file.
          ("CSV file", "page", ["--csv", "p.csv", "--html", "./p.csv", "a.qif", "/dev/null"],
           "p.csv", b"\r\nError: HTML file './P.CSV' is the CSV file!"))],

    # The names of the program's own descriptors (its wake pipe) are no
    # outputs: what went there would reach no file.
    *[dict(name="%s named by a descriptor of the program's own (%s)" % (kind, path),
           args=args + ["a.qif"] + ([] if kind == "report" else ["r.rpt"]) + (
               [path] if kind == "report" else []),
           report=path if kind == "report" else "r.rpt",
           stdout=BANNER + error_stop(b"\r\nError: Cannot open " + line + b" '"
                                      + path.upper().encode() + b"'"),
           status=1, report_state="absent" if kind == "report" else "created")
      for kind, args, path, line in (
          ("report", [], "/proc/self/fd/3", b"output report file"),
          ("report", [], "/dev/fd/4", b"output report file"),
          ("CSV file", ["--csv", "/proc/self/fd/4"], "/proc/self/fd/4", b"CSV file"),
          ("page", ["--html", "/proc/self/fd/3"], "/proc/self/fd/3", b"HTML file"))],

    # --- a report that cannot be written -------------------------------------
    dict(name="report is an existing directory", args=["a.qif", "out"],
         report="out", files={"out": DIRECTORY}, stdin=b"y",
         stdout=BANNER + error_stop(cannot_open_report(b"OUT")), status=1),
    dict(name="default report is an existing directory", args=["a.qif"],
         files={"Tolb.rpt": DIRECTORY}, stdin=b"y",
         stdout=BANNER + error_stop(DEFAULT_REPORT,
                                    cannot_open_report(b"Tolb.rpt")),
         status=1),
    dict(name="report that cannot be written out (/dev/full)",
         args=["a.qif", "/dev/full"], report="/dev/full",
         stdout=BANNER + scan(b"A.QIF") + error_stop(
             b"\r\nError: Cannot write output report file '/DEV/FULL'"),
         status=1),
    dict(name="report in a missing directory", args=["a.qif", "nodir/out.rpt"],
         report="nodir/out.rpt",
         stdout=BANNER + error_stop(cannot_open_report(b"NODIR/OUT.RPT")),
         status=1),

    # --- the report is the export ------------------------------------------
    *[dict(name="report is the export, spelt %r" % spelling,
           args=["a.qif", spelling], report="a.qif", stdin=b"y",
           files={"sub": DIRECTORY},
           stdout=BANNER + error_stop(report_is_export(shown)), status=1)
      for spelling, shown in (("a.qif", b"A.QIF"), ("./a.qif", b"./A.QIF"),
                              ("sub/../a.qif", b"SUB/../A.QIF"))],
    dict(name="report is a hard link to the export", args=["a.qif", "b.qif"],
         report="b.qif", files={"b.qif": hard_link("a.qif")}, stdin=b"y",
         stdout=BANNER + error_stop(report_is_export(b"B.QIF")), status=1,
         report_state="unchanged"),
    dict(name="report is a symbolic link to the export",
         args=["a.qif", "c.qif"], report="c.qif",
         files={"c.qif": symbolic_link("a.qif")}, stdin=b"y",
         stdout=BANNER + error_stop(report_is_export(b"C.QIF")), status=1,
         report_state="unchanged"),
    dict(name="report is the export, with /x: extra-rate line first",
         args=["a.qif", "a.qif", "/x"], report="a.qif", stdin=b"y",
         stdout=BANNER + error_stop(EXTRA_RATE, report_is_export(b"A.QIF")),
         status=1),
    dict(name="export named like the default report",
         export_path="Tolb.rpt", args=["Tolb.rpt"], stdin=b"y",
         stdout=BANNER + error_stop(DEFAULT_REPORT,
                                    report_is_export(b"Tolb.rpt")),
         status=1),

    # --- keys during the scan ----------------------------------------------
    dict(name="ESC on standard input stops at the third line read",
         args=["a.qif"], export=SEVERAL_RECORDS, stdin=b"ab\x1b",
         stdout=BANNER + DEFAULT_REPORT
         + b"\r\n\r\n<Press ESC to Abort>\r\nProcessing A.QIF "
         + USER_ABORT + GOODBYE,
         status=2, report_state="begun"),
    dict(name="other keys are swallowed, then ESC stops", args=["a.qif"],
         export=SEVERAL_RECORDS, stdin=b"abc\x1b[A",
         stdout=BANNER + DEFAULT_REPORT
         + b"\r\n\r\n<Press ESC to Abort>\r\nProcessing A.QIF "
         + USER_ABORT + GOODBYE,
         status=2, report_state="begun"),
    dict(name="ESC after the data has ended is not seen", args=["a.qif"],
         export=SEVERAL_RECORDS, stdin=b"a" * 12 + b"\x1b",
         stdout=normal(before=DEFAULT_REPORT), status=0,
         report_state="written"),

    # --- signals while the overwrite question waits --------------------------
    *[dict(name="%s while the question waits" % sig.name,
           args=["a.qif"], files={"Tolb.rpt": OLD_REPORT},
           signal=sig, signal_after=overwrite_question(b"Tolb.rpt"),
           stdout=BANNER + user_stop(DEFAULT_REPORT,
                                     overwrite_question(b"Tolb.rpt")),
           status=128 + sig, report_state="unchanged")
      for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)],

    # --- signals while a FIFO report waits for its reader --------------------
    *[dict(name="%s while a FIFO report waits for a reader" % sig.name,
           args=["a.qif", "pipe.rpt"], report="pipe.rpt",
           files={"pipe.rpt": FIFO}, signal=sig, signal_after=BANNER,
           signal_when_asleep=True, stdout=BANNER + USER_ABORT + GOODBYE,
           status=128 + sig)
      for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)],
]

PAGE_ONE_START = b"\r\n\r\n" + b"Electronic Payments Report".rjust(50) + b"\r\n"


def fs_path(name):
    """Test paths are text; bytes outside ASCII stand for themselves."""
    return os.fsencode(name) if name.isascii() else name.encode("latin-1")


def make_entry(root, name, content):
    path = os.path.join(root, fs_path(name))
    parent = os.path.dirname(path)
    if parent:
        os.makedirs(parent, exist_ok=True)
    if content == DIRECTORY:
        os.mkdir(path)
    elif content == FIFO:
        os.mkfifo(path)
    elif isinstance(content, tuple) and content[0] == "hardlink":
        os.link(os.path.join(root, fs_path(content[1])), path)
    elif isinstance(content, tuple) and content[0] == "symlink":
        os.symlink(fs_path(content[1]), path)
    else:
        with open(path, "wb") as f:
            f.write(content)


def snapshot(root):
    """Every entry below root: relative path -> bytes, 'dir' or 'link'."""
    seen = {}
    for top, dirs, files in os.walk(root):
        for d in dirs:
            full = os.path.join(top, d)
            seen[os.path.relpath(full, root)] = (
                "link" if os.path.islink(full) else "dir")
        for f in files:
            full = os.path.join(top, f)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                seen[rel] = "link"
            elif not stat.S_ISREG(os.lstat(full).st_mode):
                seen[rel] = "special"
            else:
                with open(full, "rb") as fh:
                    seen[rel] = fh.read()
    return seen


def show(data, limit=2000):
    text = repr(data)
    return text if len(text) <= limit else text[:limit] + "..."


def asleep(pid):
    """True once the process sleeps in a wait (state S), as the open of a
    FIFO without reader does; without /proc, at once."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] == "S"
    except OSError:
        return True


def signalled_run(argv, sig, after, cwd, env, when_asleep=False):
    """Runs with standard input an open, silent pipe; once the console has
    shown `after` (and, when asked, the process sleeps), sends `sig` and
    collects the rest."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = b""
    deadline = time.monotonic() + 30
    while not out.endswith(after) and time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.1)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            out += chunk
    while when_asleep and not asleep(proc.pid) and \
            time.monotonic() < deadline:
        time.sleep(0.01)
    proc.send_signal(sig)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    out += proc.stdout.read()
    err = proc.stderr.read()
    proc.stdin.close()
    proc.stdout.close()
    proc.stderr.close()
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


def run_case(tolb, case):
    problems = []
    export_path = case.get("export_path", "a.qif")
    export = case.get("export", ONE_PAYMENT)
    report = case.get("report", "Tolb.rpt")
    report_state = case.get("report_state", "absent")
    # The CSV file, when the command line names one: "written" (a header
    # row and whole rows), or left as it was.
    csv_file = case.get("csv")
    csv_state = case.get("csv_state", "absent")
    # The web page, when the command line names one: "written" whole, or
    # "cut" short, saying so.
    html_file = case.get("html")
    html_state = case.get("html_state", "absent")
    root = tempfile.mkdtemp(prefix="tolb_e2e_")
    try:
        broot = os.fsencode(root)
        if export is not None:
            make_entry(broot, export_path, export)
        for name, content in case.get("files", {}).items():
            make_entry(broot, name, content)
        before = snapshot(broot)

        stdin = case.get("stdin", None)
        env = {"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        argv = [tolb] + [fs_path(a) for a in case["args"]]
        kwargs = dict(cwd=root, env=env, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE, timeout=30)
        try:
            if "signal" in case:
                proc = signalled_run(argv, case["signal"],
                                     case["signal_after"], cwd=root, env=env,
                                     when_asleep=case.get("signal_when_asleep",
                                                          False))
            elif stdin is None:
                with open(os.devnull, "rb") as devnull:
                    proc = subprocess.run(argv, stdin=devnull, **kwargs)
            else:
                # Keys come from a file, as in "tolb a.qif < keys": a pipe
                # would let the run look before the bytes are in it.
                with tempfile.TemporaryFile() as keys:
                    keys.write(stdin)
                    keys.seek(0)
                    proc = subprocess.run(argv, stdin=keys, **kwargs)
        except subprocess.TimeoutExpired:
            return problems + ["did not end within %d s" % kwargs["timeout"]]

        if proc.stdout != case["stdout"]:
            problems.append("console differs\n  expected %s\n  actual   %s"
                            % (show(case["stdout"]), show(proc.stdout)))
        if proc.stderr:
            problems.append("wrote to standard error: %s" % show(proc.stderr))
        if proc.returncode != case["status"]:
            problems.append("exit status %d, expected %d"
                            % (proc.returncode, case["status"]))

        after = snapshot(broot)
        report_key = os.path.normpath(fs_path(report))
        rewritten = report_state in ("written", "begun")
        csv_key = os.path.normpath(fs_path(csv_file)) if csv_file else None
        html_key = os.path.normpath(fs_path(html_file)) if html_file else None
        for key, old in before.items():
            if key == report_key and rewritten:
                continue
            if key == csv_key and csv_state == "written":
                continue
            if key == html_key and html_state != "absent":
                continue
            if after.get(key) != old:
                what = "export" if key == os.path.normpath(
                    fs_path(export_path)) else "pre-existing entry"
                problems.append("%s %r changed: %s -> %s" % (
                    what, key, show(old, 200), show(after.get(key), 200)))
        appeared = sorted(set(after) - set(before))
        if report_state == "created":
            if report_key in appeared:
                appeared.remove(report_key)
            if after.get(report_key) != b"":
                problems.append("report %r is not a new empty file: %s"
                                % (report, show(after.get(report_key), 200)))
        if rewritten:
            if report_key in appeared:
                appeared.remove(report_key)
            got = after.get(report_key)
            if not isinstance(got, bytes):
                problems.append("report %r was not written" % report)
            else:
                if not got.startswith(PAGE_ONE_START):
                    problems.append("report does not begin with page 1: %s"
                                    % show(got[:200]))
                if report_state == "written" and not got.endswith(b"\r\n\f"):
                    problems.append("report does not end with CR LF FF: %s"
                                    % show(got[-200:]))
                if report_state == "written" and got == before.get(report_key):
                    problems.append("report was not rewritten")
                if "report_has" in case and case["report_has"] not in got:
                    problems.append("report lacks %r" % case["report_has"])
                if "report_lacks" in case and case["report_lacks"] in got:
                    problems.append("report holds %r" % case["report_lacks"])
        if csv_state == "written":
            if csv_key in appeared:
                appeared.remove(csv_key)
            got = after.get(csv_key)
            if not isinstance(got, bytes) or not got.startswith(CSV_HEADER):
                problems.append("CSV file %r was not written: %s"
                                % (csv_file, show(got, 200)))
            elif not got.endswith(b"\r\n"):
                problems.append("CSV file ends in a part of a row: %s"
                                % show(got[-200:]))
            elif "csv_rows" in case and got.count(b"\r\n") - 1 != case["csv_rows"]:
                problems.append("CSV file holds %d rows, expected %d"
                                % (got.count(b"\r\n") - 1, case["csv_rows"]))
        if html_state != "absent":
            if html_key in appeared:
                appeared.remove(html_key)
            got = after.get(html_key)
            if not isinstance(got, bytes) or not got.startswith(PAGE_START):
                problems.append("page %r was not written: %s" % (html_file, show(got, 200)))
            elif (PAGE_WHOLE in got) != (html_state == "written"):
                problems.append("page %r is %s, expected %s" % (
                    html_file, "whole" if PAGE_WHOLE in got else "cut short", html_state))
            elif html_state == "written" and not got.endswith(PAGE_END):
                problems.append("page %r does not end as a page ends: %s"
                                % (html_file, show(got[-200:])))
            elif (PAGE_CUT in got) == (html_state == "written"):
                problems.append("page %r %s that it is cut short" % (
                    html_file, "says" if PAGE_CUT in got else "does not say"))
        if appeared:
            problems.append("unexpected new entries: %r" % appeared)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return problems


def main():
    if len(sys.argv) < 2:
        sys.stderr.write("usage: run_console_cases.py PATH_TO_TOLB [CASE...]\n")
        return 2
    tolb = os.path.abspath(sys.argv[1])
    wanted = set(sys.argv[2:])
    names = [c["name"] for c in CASES]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        print("duplicate case names: %r" % sorted(duplicates))
        return 1
    failed = 0
    for case in CASES:
        if wanted and case["name"] not in wanted:
            continue
        problems = run_case(tolb, case)
        if problems:
            failed += 1
            print("FAIL: %s" % case["name"])
            for p in problems:
                print("  " + p)
        else:
            print("ok:   %s" % case["name"])
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: MIT
"""Console texts of tolb, written out by hand from the message catalogue.

Every message carries its own "\\r\\n" line ends and begins with its line
end, so the texts below are simply concatenated in the order a run writes
them. Standard output is not a terminal in these tests: no attribute
switches, no progress figure, "-Done!" straight after "Processing NAME ".
"""

BANNER = (b"\r\nTolb   ver 2.21       << QVAT Electronic Payments Report >>"
          b"\r\n\r(c) 2026 The Tolb authors - MIT License\r\n")
# --version: the banner's two lines without the blank line before them.
VERSION = (b"Tolb   ver 2.21       << QVAT Electronic Payments Report >>"
           b"\r\n(c) 2026 The Tolb authors - MIT License\r\n")


def _usage_screen():
    top = "\u2552" + "\u2550" * 58 + "\u2555"
    middle = ("\u2502 USAGE:  Tolb <Quicken Export File> [<Output File>] [/x]  "
              "\u2502")
    bottom = "\u2558" + "\u2550" * 58 + "\u255b"
    lines = [
        top,
        middle,
        bottom,
        "Quicken users who also use CheckFree can create a detailed report"
        " profiling",
        "all their electronic payments. Program reads any easily created"
        " Quicken 'QIF'",
        "export file. Displays xmit confirmation numbers, dates, lead-times,"
        " and stop",
        "payment data. Monthly subtotals with estimated fees, per E-PMT costs,"
        " and",
        "payees are provided. Report displays a master payee listing with"
        " activity of",
        "each shown. Concludes with usage information. Quicken Files are not"
        " altered.",
        " " * 50,
        "Option:      /x = Adjusts report for CheckFree 'Extra' users."
        + " " * 10,
        "             --csv FILE = Also writes the payments to FILE as CSV.",
        "             --html FILE = Also writes the report to FILE as a web page.",
        "             --mark WORD = Also counts WORD in check numbers as an"
        " E-PMT.",
        "",
        "Examples:    Tolb  export1.fil /x".ljust(70),
        " " * 70,
        "             Tolb  export2.fil  myfile.txt".ljust(70),
        " " * 70,
    ]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


USAGE = BANNER + _usage_screen()

GOODBYE = b"\r\n\r\nGoodbye from Tolb\r\n"
USER_ABORT = b"\r\n\r\nProgram terminated by user."
TERMINATED = b"\r\n\r\nProgram terminated!"
NOT_EXPORT = (b"\r\nError: Not an 'Export' file!"
              b"\r\n       - or -"
              b"\r\n       Export data not from account of type 'bank'!")
NO_PAYMENTS = (b"\r\nError: No electronic payments found!"
               b"\r\n       - or -"
               b"\r\n       Data exported from incorrect account!")
RATES_STALE = (b"\r\nCaution: Fee rates used in Tolb may now be out of date."
               b"\r\n         Check for a more current version of Tolb.")
EXTRA_RATE = b"\r\nCheckFree 'Extra' rate in effect!"
DEFAULT_REPORT = (b"\r\n\r\nNo output file specified -default 'Tolb.rpt'"
                  b" will be used.")


def error_stop(*lines):
    """An error stop: its own lines, then the two closing messages."""
    return b"".join(lines) + TERMINATED + GOODBYE


def user_stop(*lines):
    return b"".join(lines) + USER_ABORT + GOODBYE


def cannot_open_export(shown):
    return b"\r\nError: Cannot open export source file '" + shown + b"'!"


def cannot_open_report(shown):
    return b"\r\nError: Cannot open output report file '" + shown + b"'"


def report_is_export(shown):
    return b"\r\nError: Output file '" + shown + b"' is the export source file!"


def unknown_option(typed):
    return b"\r\nError: Unknown option '" + typed + b"'!"


def overwrite_question(shown):
    return (b"\r\nCaution!: File '" + shown
            + b"' already exists. Overwrite (y/n)? ")


def scan(export_shown):
    """From the ESC hint to the end mark, as a run off a terminal shows it."""
    return (b"\r\n\r\n<Press ESC to Abort>\r\nProcessing " + export_shown
            + b" -Done!")


def normal_end(report_shown):
    """The closing lines of a finished run; any run after 1993 is stale."""
    return RATES_STALE + b"\r\n\r\nOutput ==> " + report_shown + GOODBYE

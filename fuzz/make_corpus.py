#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of the fuzz target into fuzz/corpus.

Each seed is 7 control bytes (command line, date, key, fault; see
fuzz_run.cc) followed by a small export written here by hand.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def control(shape=0, exists=False, answer=0, year=93, month=0, day=4,
            key_test=0, key=0, fault=0, fault_at=1):
    first = shape | (8 if exists else 0) | (answer << 4)  # bit 7 with shape 4-7: sole request
    return bytes([first, year, month, day, key_test, key, fault + 7 * (fault_at - 1)])


def qif(*records, header="!Type:Bank", end="\n"):
    lines = [header]
    for record in records:
        lines.extend(record)
        lines.append("^")
    return (end.join(lines) + end).encode("latin-1")


def pmt(date, amount, payee, number="E-PMT", address=None, memo=None, cleared=None):
    lines = ["D" + date, "T" + amount]
    if cleared:
        lines.append("C" + cleared)
    lines.append("N" + number)
    lines.append("P" + payee)
    if address is not None:
        lines.append("A" + address)
    if memo is not None:
        lines.append("M" + memo)
    return lines


HOUSEHOLD = qif(
    ["D 1/ 2/93", "T1,250.00", "CX", "PPAYROLL DEPOSIT"],
    pmt(" 1/ 5/93", "-42.25", "ACME POWER CO", address="3301-112-7  12/30/92", cleared="X"),
    pmt(" 1/ 9/93", "-1,015.50", "FIRST FEDERAL", "FIXED", "4410-020-1  1/ 2/93"),
    pmt(" 1/12/93", "-12.50", "Acme Power Co", ">>>>>"),
    pmt(" 1/20/93", "-88.00", "CITY WATER", address="short"),
    pmt(" 2/ 1/93", "-42.25", "ACME POWER CO", address="3301-113-9   1/27/93"),
    pmt(" 2/ 3/93", "-19.99", "BOOK CLUB", "1234",
        memo="MSTOP (Confirm: 5512-88) asked 2/2/93", address="5512-088-0  1/30/93"),
    pmt(" 2/ 4/93", "-7.00", "DOUBLE MARK", "E-PMT>>>>>",
        memo="M(Confirm:", address="9-9-9 / / 1/01/93 xx"),
)

SEEDS = {
    "household": control() + HOUSEHOLD,
    "household_named_extra": control(shape=3, exists=True) + HOUSEHOLD,
    "household_extra_default": control(shape=2, year=100, month=11, day=30) + HOUSEHOLD,
    "overwrite_refused": control(shape=1, exists=True, answer=1) + HOUSEHOLD,
    "overwrite_no_key": control(shape=0, exists=True, answer=2) + HOUSEHOLD,
    "overwrite_enter": control(shape=1, exists=True, answer=3) + HOUSEHOLD,
    "unknown_option": control(shape=4) + HOUSEHOLD,
    "report_is_export": control(shape=5) + HOUSEHOLD,
    "report_is_link": control(shape=6) + HOUSEHOLD,
    "report_is_folder": control(shape=7) + HOUSEHOLD,
    "escape_mid_scan": control(key_test=9) + HOUSEHOLD,
    "other_key": control(key_test=3, key=1 + 4 * 5) + HOUSEHOLD,
    "sigterm_mid_scan": control(key_test=12, key=2) + HOUSEHOLD,
    "sigint_at_end": control(key_test=200, key=3 + 4) + HOUSEHOLD,
    "write_fails": control(fault=1) + HOUSEHOLD,
    "read_fails_in_check": control(fault=2) + HOUSEHOLD,
    "read_fails_in_scan": control(fault=2, fault_at=2) + HOUSEHOLD,
    "seek_fails": control(fault=3, fault_at=2) + HOUSEHOLD,
    "close_fails": control(fault=4) + HOUSEHOLD,
    "node_fails": control(fault=5, fault_at=3) + HOUSEHOLD,
    "listing_fails": control(fault=6) + HOUSEHOLD,
    "year_2005": control(year=105, month=2, day=13) + HOUSEHOLD,
    "usage_screen": bytes([0x84, 93, 0, 4, 0, 0, 0]),
    "help": bytes([0x86, 93, 0, 4, 0, 0, 0]) + HOUSEHOLD,
    "version": bytes([0x85, 93, 0, 4, 0, 0, 0]),
    "help_slash": bytes([0x9c, 93, 0, 4, 0, 0, 0]),
    "empty": control(),
    "no_header": control() + b"D1/1/93\nNE-PMT\n^\n",
    "header_only": control() + b"!Type:Bank\n",
    "markers_before_header": control() + b"NE-PMT\n!Type:Bank\nD1/1/93\n^\n",
    "lower_case_marker": control() + b"!Type:Bank\nNe-pmt\n^\n",
    "no_date_no_amount": control() + b"!Type:Bank\nNE-PMT\nPNOBODY\n^\n^\n",
    "deposit_marked": control() + qif(["D1/05/93", "T100.00", "NE-PMT", "PREFUND"]),
    "seven_char_dates": control() + qif(
        pmt("1/05/93", "-1.00", "A", address="77-7-7 12/31/92 ....."),
        pmt("1/06/93", "-2.00", "B"), pmt(" 1/07/93", "-3.00", "B"),
        pmt("2/01/93", "-4.00", "C")),
    "four_digit_years": control() + qif(
        pmt("01/15/2003", "-1.00", "Y2K", address="1-2-3 01/10/2003 zzzzz"),
        pmt("1/15/2003", "-2.00", "Y2K", address="1-2-3 1/10/2003 zzzzzzz"),
        pmt("12/31/1999 PAID", "-3.00", "Y2K", address="1-2-3 12/31/99 zzzzzz"),
        pmt("99/99/99", "-4.00", "BAD DATE", address="1-2-3 00/00/00 zzzzz")),
    "amounts": control() + qif(
        pmt("1/1/93", "-1e39", "HUGE"), pmt("1/1/93", "-inf", "INF"),
        pmt("1/1/93", "-0x12", "HEX"), pmt("1/1/93", "- 3.5", "SPACE"),
        pmt("1/1/93", "--1", "MINUS"), pmt("1/1/93", "-1e-45", "TINY"),
        pmt("1/1/93", "-12345678901234567890.5", "LONG"),
        pmt("1/1/93", "-,,,", "COMMAS"), pmt("1/1/93", "-.5", "POINT"),
        pmt("1/1/93", "-9999999.99", "BIG")),
    "long_fields": control() + qif(pmt(
        "1/1/93" + "x" * 40, "-" + "1" * 40, "P" * 60, "E-PMT" + "N" * 40,
        address="1-1-1 1/1/93 " + "a" * 120, memo="M(Confirm:" + "m" * 150)),
    "overlong_header": control() + b"x" * 95 + b"!Type:Bank" + b"y" * 10 + b"\nNE-PMT\n^\n",
    "ctrl_z": control() + b"!Type:Bank\nD1/1/93\nNE-PMT\n^\n\x1aNE-PMT\n^\n",
    "carriage_returns": control() + HOUSEHOLD.replace(b"\n", b"\r\n"),
    "cr_only": control() + HOUSEHOLD.replace(b"\n", b"\r"),
    "nul_bytes": control() + b"!Type:Bank\nD1/1/93\x00junk\nNE-PMT\x00\nP\x00\n^\n",
    "latin1_utf8": control() + qif(pmt("1/1/93", "-1.00", "Caf\xe9 M\xfcller"))
        + "PCafé Müller\nNE-PMT\n^\n".encode("utf-8"),
    "sections": control() + qif(pmt("1/1/93", "-1.00", "ONE"))
        + b"!Type:Cat\nNE-PMT\n^\n!Account\n",
    "no_last_line_feed": control() + b"!Type:Bank\nD1/1/93\nNE-PMT\nPEND\n^",
    "empty_fields": control() + b"!Type:Bank\nD\nT\nT-\nC\nN\nNE-PMT\nP\nA\nA\nM\n^\n\n\n",
}


def many_payees():
    records = []
    for i in range(70):
        month = 1 + i // 25
        records.append(pmt(f"{month:2d}/{1 + i % 28:2d}/93", f"-{i + 1}.25", f"PAYEE {i % 60:02d}",
                           address=f"{i:04d}-100-{i % 10}  {month:2d}/ 1/93"))
    return control() + qif(*records)


SEEDS["two_listing_pages"] = many_payees()


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as seed:
            seed.write(data)
    print(f"{len(SEEDS)} seeds in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()

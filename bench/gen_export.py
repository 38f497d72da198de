#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Write a large, realistic bank-register export for timing Tolb.

The output looks like what the DOS finance program writes when a checking
account is exported: a "!Type:Bank" header line, then transaction records of
D, T, C, N, P, A and M lines, each record closed by a "^" line.  The mix is
that of a household account that pays most bills electronically:

  * electronic payments ("NE-PMT", a few recurring "NFIXED") whose first
    address line carries the transmission data: a confirmation number, blanks
    and the transmission date, 2 to 7 days before the payment date;
  * a few transmitted payments whose first address line is only a street;
  * payments not yet transmitted ("N>>>>>");
  * stopped payments, a zero amount with a "(Confirm: nnnnn)" memo;
  * paper cheques, ATM withdrawals, paychecks, fees and interest.

Dates are MM/DD/YY with blank padding (" 1/ 5/93"), transmission dates are
" 1/08/93" style.  Dates advance 0.8 days a record on average, from 1/08/50
to 12/31/49 (two-digit years, 1950..2049), and then start over; the first
week of 1950 is skipped so that no transmission date falls before the start.
At the default mix a record takes about 82 bytes with CR LF line ends, so
8 million records make about 650 MB.

The output depends only on the arguments: the same arguments give the same
bytes.  With --payees N every one of the N payee names is used once within
the first N electronic payments (when there are that many); later payments
pick payees at random.

--eshare counts every CheckFree record: transmitted, pending and stopped.

Speed: all lines are built from precomputed strings (dates, amounts, payee
and address blocks, confirmation numbers), the random figures of a whole
chunk are drawn at once, and each chunk is written as one binary write.

Needs Python 3.9 or later (random.randbytes).

Examples:
  gen_export.py --records 1000000 --output big.qif
  gen_export.py --records 8000000 --payees 1000 --lf > big_lf.qif
"""

import argparse
import datetime
import math
import os
import random
import sys
from array import array

CHUNK_RECORDS = 16384

# Record kinds.
K_EPMT, K_FIXED, K_STREET, K_PENDING, K_STOPPED = 0, 1, 2, 3, 4
K_CHEQUE, K_DEPOSIT, K_ATM, K_OTHER = 5, 6, 7, 8

# Shares within the electronic records, and within the rest.
ELECTRONIC_MIX = ((K_EPMT, 0.835), (K_FIXED, 0.08), (K_STREET, 0.02),
                  (K_PENDING, 0.06), (K_STOPPED, 0.005))
OTHER_MIX = ((K_CHEQUE, 0.50), (K_DEPOSIT, 0.20), (K_ATM, 0.20),
             (K_OTHER, 0.10))

KIND_BITS = 16

NAME_FIRST = (
    "ACME", "NORTHERN", "SOUTHERN", "EASTERN", "WESTERN", "MIDSTATE",
    "PRAIRIE", "VALLEY", "RIVERTON", "LAKESIDE", "SUMMIT", "PIONEER",
    "HERITAGE", "GREAT PLAINS", "FIRST FEDERAL", "CITIZENS", "PEOPLES",
    "UNITED", "CENTRAL", "METRO", "COUNTY", "TRI-COUNTY", "HARBOR",
    "PINE RIDGE", "OAK HILL", "CEDAR", "MAPLE", "GOLDEN", "SILVER", "LIBERTY",
    "PATRIOT", "FRONTIER", "CAPITAL", "HOMETOWN", "MERCHANTS", "FARMERS",
    "CONSUMERS", "ATLAS", "BEACON", "KEYSTONE", "COMMONWEALTH", "MOUNTAIN",
    "COASTAL", "BLUE RIVER", "RED ROCK", "STERLING", "ALLIED", "GUARDIAN",
    "STATE", "NATIONAL",
)
NAME_SECOND = (
    "POWER CO", "GAS CO", "ELECTRIC", "WATER DEPT", "TELEPHONE", "CABLE TV",
    "MUTUAL INS", "LIFE INS", "SAVINGS", "BANK VISA", "MASTERCARD",
    "CREDIT UNION", "AUTO CREDIT", "MORTGAGE CO", "SANITATION",
    "DENTAL ASSOC", "MEDICAL CTR", "HOSPITAL", "CLINIC", "PEDIATRICS",
    "DEPT STORE", "FURNITURE", "OIL CO", "PROPANE", "LAWN CARE",
    "PEST CONTROL", "SECURITY", "NEWSPAPER", "ORTHODONTICS", "EYE CARE",
    "VETERINARY", "DAYCARE", "TUITION", "HEALTH PLAN", "LOAN CO", "FINANCE",
    "ENERGY", "UTILITIES", "CELLULAR", "ALARM CO",
)
NAME_SUFFIX = ("CO", "INC", "CORP", "LLC", "ASSOC", "& SONS", "BROS", "LTD")

STREET_NAMES = (
    "MAIN ST", "ELM ST", "BROADWAY", "W 4TH ST", "N WALNUT ST", "OAK AVE",
    "COMMERCE DR", "INDUSTRIAL PKWY", "S MARKET ST", "HIGHWAY 66",
    "LINCOLN AVE", "CENTER ST", "PARK PLAZA", "RIVER RD",
)
CITY_LINES = (
    "RIVERTON KS 66770", "JOPLIN MO 64801", "TOPEKA KS 66601",
    "WICHITA KS 67201", "OMAHA NE 68103", "DES MOINES IA 50306",
    "SALINA KS 67402", "PITTSBURG KS 66762", "TULSA OK 74101",
    "SPRINGFIELD MO 65801", "LINCOLN NE 68501", "KANSAS CITY MO 64121",
    "WILMINGTON DE 19886", "DALLAS TX 75265", "ST LOUIS MO 63166",
    "DENVER CO 80217", "CHICAGO IL 60680", "ATLANTA GA 30348",
)
EPMT_MEMOS = ("ACCT 0418-22", "MONTHLY", "QUARTERLY", "LOAN 5510482",
              "POLICY 77-20413", "WATER/SEWER", "OFFICE VISIT", "PAY DOWN")
# Cheque payees, each with the memo it usually carries.
CHEQUES = (
    ("CORNER MARKET", "GROCERIES"), ("KIDS KORNER DAYCARE", "CHILD CARE"),
    ("ST MARK'S CHURCH", ""), ("MAIN ST HARDWARE", "PAINT"),
    ("RIVERTON AUTO REPAIR", "BRAKES"), ("RIVERTON PUBLIC LIBRARY", "FINE"),
    ("J KOWALSKI", "PIANO LESSONS"), ("SHOE BARN", "SCHOOL SHOES"),
    ("RIVERTON FLORIST", "BIRTHDAY"), ("PIZZA PALACE", ""),
    ("RIVERTON LITTLE LEAGUE", "DUES"), ("COUNTY TREASURER", "PROPERTY TAX"),
    ("QUICK STOP GAS", ""), ("FAMILY PHARMACY", "PRESCRIPTION"),
    ("BOB'S BARBER SHOP", ""), ("CASH", ""),
)
EMPLOYERS = ("MERIDIAN TOOL & DIE", "RIVERTON SCHOOL DIST",
             "COUNTY ROAD DEPT", "VALLEY FEED & SEED")
STOP_NOTES = ("WRONG AMT", "DUPLICATE", "PAID BY CHECK", "ACCT CLOSED",
              "WRONG PAYEE", "DISPUTED")


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Write a large, realistic bank-register export "
                    "(\"!Type:Bank\") for timing Tolb.",
        epilog="The same arguments always give the same output.")
    parser.add_argument("--records", type=int, default=100000, metavar="N",
                        help="number of transaction records (default 100000)")
    parser.add_argument("--payees", type=int, default=1000, metavar="N",
                        help="number of distinct electronic payees "
                             "(default 1000)")
    parser.add_argument("--eshare", type=float, default=0.4, metavar="F",
                        help="share of records that are electronic "
                             "payments (transmitted, pending or stopped), "
                             "0..1 (default 0.4)")
    ends = parser.add_mutually_exclusive_group()
    ends.add_argument("--crlf", dest="eol", action="store_const",
                      const="\r\n", help="CR LF line ends (the default)")
    ends.add_argument("--lf", dest="eol", action="store_const", const="\n",
                      help="LF line ends")
    parser.add_argument("--dates", choices=("padded", "unpadded", "iso"),
                        default="padded",
                        help="padded: \" 1/ 5/93\" (the default); unpadded: "
                             "\"1/5/93\" as programs of today write them; "
                             "iso: \"1993-01-05\"")
    parser.add_argument("--seed", type=int, default=1, metavar="S",
                        help="random seed (default 1)")
    parser.add_argument("--output", default="-", metavar="PATH",
                        help="output file (default: standard output)")
    parser.set_defaults(eol="\r\n")
    args = parser.parse_args(argv)
    if args.records < 0:
        parser.error("--records must not be negative")
    if args.payees < 1:
        parser.error("--payees must be at least 1")
    if not 0.0 <= args.eshare <= 1.0:
        parser.error("--eshare must lie between 0 and 1")
    return args


def kind_table(eshare):
    """Map every value of KIND_BITS random bits to a record kind."""
    size = 1 << KIND_BITS
    weights = [(k, eshare * w) for k, w in ELECTRONIC_MIX]
    weights += [(k, (1.0 - eshare) * w) for k, w in OTHER_MIX]
    table = []
    cumulative = 0.0
    for kind, weight in weights:
        cumulative += weight
        table.extend([kind] * (round(cumulative * size) - len(table)))
    table.extend([weights[-1][0]] * (size - len(table)))
    return table[:size]


def payee_names(count, rng):
    """Distinct payee names of at most 25 characters."""
    names = [a + " " + b for a in NAME_FIRST for b in NAME_SECOND
             if len(a) + 1 + len(b) <= 25]
    rng.shuffle(names)
    # Now and then the same payee keyed in again in mixed case, as
    # "ACME POWER CO" and "Acme Power Co": two distinct names.
    for i in range(37, len(names), 41):
        names[i] = names[i - 1].title()
    names = names[:count]
    for k in range(len(names), count):
        names.append("PAYEE %06d %s" % (k, NAME_SUFFIX[k % len(NAME_SUFFIX)]))
    return names


def amount_lines(rng, count, low, high, sign, eol):
    """Amount lines ("T-1,045.20") with log-uniform amounts."""
    lo, hi = math.log(low), math.log(high)
    return ["T%s%s%s" % (sign, format(round(math.exp(rng.uniform(lo, hi)), 2),
                                      ",.2f"), eol)
            for _ in range(count)]


def random_words(rng, count):
    """count random 64-bit words, the same on every platform."""
    words = array("Q", rng.randbytes(8 * count))
    if sys.byteorder != "little":
        words.byteswap()
    return words


def generate(args, write):
    eol = args.eol
    rng = random.Random(args.seed)

    # Dates: the D line and the transmission-date tail of every day.
    first = datetime.date(1950, 1, 1)
    days = (datetime.date(2050, 1, 1) - first).days
    d_lines, x_tails, note_days = [], [], []
    for n in range(days):
        d = first + datetime.timedelta(days=n)
        yy = d.year % 100
        padded_tail = "%2d/%02d/%02d%s" % (d.month, d.day, yy, eol)
        note_days.append(padded_tail[:5])
        if args.dates == "unpadded":
            # The address keeps its length, so that it still reads as
            # transmission data.
            d_lines.append("D%d/%d/%02d%s" % (d.month, d.day, yy, eol))
            x_tails.append("%8s%s" % ("%d/%d/%02d" % (d.month, d.day, yy), eol))
        elif args.dates == "iso":
            # The transmission data is the payment service's own text.
            d_lines.append("D%04d-%02d-%02d%s" % (d.year, d.month, d.day, eol))
            x_tails.append(padded_tail)
        else:
            d_lines.append("D%2d/%2d/%02d%s" % (d.month, d.day, yy, eol))
            x_tails.append(padded_tail)
    restart_day = 7          # 1/08/50: leads of up to 7 days stay in range
    day = restart_day

    # Payees: the P line and the address block of each.
    names = payee_names(args.payees, rng)
    p_lines = ["P%s%s" % (name, eol) for name in names]
    a_blocks = []
    for k in range(args.payees):
        h = (k * 2654435761) & 0xFFFFFFFF
        if h & 1:
            street = "P.O. BOX %d" % (100 + (h >> 4) % 19900)
        else:
            street = "%d %s" % (10 + (h >> 4) % 4990,
                                STREET_NAMES[(h >> 20) % len(STREET_NAMES)])
        city = CITY_LINES[(h >> 12) % len(CITY_LINES)]
        a_blocks.append("A%s%sA%s%s" % (street, eol, city, eol))
    # A quarter of the payees carry a memo (an account number and the like)
    # on their payments.
    am_blocks = [block + ("M%s%s" % (EPMT_MEMOS[(k >> 2) % len(EPMT_MEMOS)],
                                     eol) if k % 4 == 3 else "")
                 for k, block in enumerate(a_blocks)]
    payee_count = args.payees
    # Walk all payees once in a scattered order before picking at random.
    stride = max(1, int(payee_count * 0.6180339887))
    while math.gcd(stride, payee_count) != 1:
        stride += 1

    # Confirmation numbers with their blanks: "A4417-093-1  ".
    conf_heads = ["A%04d-%03d-%d  " % (rng.randrange(1000, 10000),
                                       rng.randrange(1000), rng.randrange(10))
                  for _ in range(1 << 14)]
    leads = (2, 3, 4, 4, 5, 5, 6, 7)

    e_amounts = amount_lines(rng, 1 << 12, 8.0, 2500.0, "-", eol)
    c_amounts = amount_lines(rng, 1 << 10, 5.0, 600.0, "-", eol)
    p_amounts = amount_lines(rng, 1 << 8, 250.0, 3500.0, "", eol)
    atm_amounts = tuple("T-%s%s" % (a, eol) for a in
                        ("20.00", "40.00", "60.00", "60.00", "100.00",
                         "100.00", "40.00", "200.00"))
    cleared = ("CX" + eol, "CX" + eol, "CX" + eol, "")
    # P line with its memo, or without: 32 entries.
    cq_tails = tuple("P%s%s%s" % (p, eol, "M%s%s" % (m, eol) if m and memo
                                  else "")
                     for memo in (True, False) for p, m in CHEQUES)
    dep_heads = tuple("%sP%s%sMPAYROLL%s" % (n, e, eol, eol)
                      for n in ("NDEP" + eol, "") for e in EMPLOYERS)
    # Fees and interest: (T line, rest of the record).
    others = (("T-9.95" + eol,
               "PCHECKFREE SERVICE FEE%sMMONTHLY SERVICE%s" % (eol, eol)),
              ("T-5.00" + eol, "PSERVICE CHARGE" + eol),
              ("T2.47" + eol, "PINTEREST EARNED" + eol),
              ("T-25.00" + eol, "POVERDRAFT FEE" + eol))
    n_epmt, n_fixed, n_pending = ("NE-PMT" + eol, "NFIXED" + eol,
                                  "N>>>>>" + eol)
    n_atm = "NATM%sPATM WITHDRAWAL%sMMAIN ST BRANCH%s" % (eol, eol, eol)
    caret = "^" + eol
    kinds = kind_table(args.eshare)
    kind_mask = (1 << KIND_BITS) - 1
    # Steps of the date: about 0.8 days per record on average.
    steps = (0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3)

    write(("!Type:Bank" + eol).encode("ascii"))
    cheque_number = 1001
    payments = 0
    left = args.records
    while left > 0:
        n = min(left, CHUNK_RECORDS)
        left -= n
        words = random_words(rng, n)
        picks = rng.choices(range(payee_count), k=n)
        out = []
        put = out.extend
        for i in range(n):
            w = words[i]
            day += steps[(w >> 16) & 15]
            if day >= days:
                day = restart_day
            kind = kinds[w & kind_mask]
            if kind <= K_STOPPED:
                if payments < payee_count:
                    p = (payments * stride) % payee_count
                else:
                    p = picks[i]
                if kind == K_EPMT or kind == K_FIXED:
                    payments += 1
                    put((d_lines[day], e_amounts[(w >> 20) & 4095],
                         cleared[(w >> 32) & 3],
                         n_epmt if kind == K_EPMT else n_fixed, p_lines[p],
                         conf_heads[(w >> 34) & 16383],
                         x_tails[day - leads[(w >> 48) & 7]], am_blocks[p],
                         caret))
                elif kind == K_PENDING:
                    payments += 1
                    put((d_lines[day], e_amounts[(w >> 20) & 4095], n_pending,
                         p_lines[p], am_blocks[p], caret))
                elif kind == K_STREET:
                    payments += 1
                    put((d_lines[day], e_amounts[(w >> 20) & 4095],
                         cleared[(w >> 32) & 3], n_epmt, p_lines[p],
                         am_blocks[p], caret))
                else:
                    # A stopped payment: amount zeroed, the stop confirmation
                    # in the memo; the address lines may hold the
                    # transmission data, only the street, or nothing.
                    shape = (w >> 56) & 3
                    if shape == 0:
                        address = ""
                    elif shape == 1:
                        address = a_blocks[p]
                    else:
                        address = (conf_heads[(w >> 34) & 16383]
                                   + x_tails[day - leads[(w >> 48) & 7]]
                                   + a_blocks[p])
                    stop_day = day - 1 - ((w >> 58) & 3)
                    put((d_lines[day], "T0.00", eol, cleared[(w >> 32) & 3],
                         p_lines[p], address,
                         "M(Confirm: %05d) STOPPED %s %s%s"
                         % ((w >> 20) % 100000, note_days[stop_day],
                            STOP_NOTES[(w >> 60) % len(STOP_NOTES)], eol),
                         caret))
            elif kind == K_CHEQUE:
                cheque_number += 1
                put((d_lines[day], c_amounts[(w >> 20) & 1023],
                     cleared[(w >> 32) & 3], "N%d%s" % (cheque_number, eol),
                     cq_tails[(w >> 40) & 31], caret))
            elif kind == K_DEPOSIT:
                put((d_lines[day], p_amounts[(w >> 20) & 255],
                     cleared[(w >> 32) & 3], dep_heads[(w >> 40) & 7], caret))
            elif kind == K_ATM:
                put((d_lines[day], atm_amounts[(w >> 20) & 7],
                     cleared[(w >> 32) & 3], n_atm, caret))
            else:
                amount, rest = others[(w >> 20) & 3]
                put((d_lines[day], amount, cleared[(w >> 32) & 3], rest,
                     caret))
        write("".join(out).encode("ascii"))


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.output == "-":
            generate(args, sys.stdout.buffer.write)
            sys.stdout.buffer.flush()
        else:
            with open(args.output, "wb") as stream:
                generate(args, stream.write)
    except BrokenPipeError:
        # The reader went away (| head).  Point standard output at the null
        # device so that the flush at exit does not fail a second time.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

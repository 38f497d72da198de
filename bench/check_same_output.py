#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check that two tolb binaries write the same report, byte for byte.

A speed change must not change one byte of output, so this runs a reference
binary (built from the commit before the change) and the changed one over the
same exports and compares the reports and the console text.  The exports are
made with gen_export.py and then roughened: overlong lines around the 97-byte
piece length, NUL bytes, lone carriage returns, tabs and other control bytes,
lines that straddle the reader's block boundaries, a Ctrl-Z, a last line
without a line end.  Further exports (real ones) can be added with --export.

  bench/check_same_output.py --reference ref/tolb --candidate build/src/tolb
"""

import argparse
import filecmp
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "gen_export.py")

# name, generator arguments, roughen?
CASES = (
    ("crlf", ["--records", "60000"], False),
    ("lf", ["--records", "60000", "--lf"], False),
    ("many-payees", ["--records", "40000", "--payees", "30000",
                     "--eshare", "0.8"], False),
    ("few-payees", ["--records", "20000", "--payees", "3"], False),
    ("rough-crlf", ["--records", "60000", "--seed", "7"], True),
    ("rough-lf", ["--records", "60000", "--seed", "8", "--lf"], True),
)


def roughen(data, seed):
    """Inserts the odd bytes that real exports can hold."""
    rng = random.Random(seed)
    lines = data.split(b"\n")
    out = []
    for i, line in enumerate(lines):
        r = rng.random()
        if i > 1 and r < 0.004:
            # An overlong line, 90 to 300 bytes, around the piece length.
            letter = line[:1] or b"M"
            width = rng.choice((95, 96, 97, 98, 99, 194, 195, 300))
            line = letter + bytes(rng.choice(b"ABCDEFGH -/0123456789")
                                  for _ in range(width))
        elif i > 1 and r < 0.006:
            pos = rng.randrange(len(line) + 1)
            line = line[:pos] + b"\0" + line[pos:]
        elif i > 1 and r < 0.008:
            pos = rng.randrange(len(line) + 1)
            line = line[:pos] + b"\r" + line[pos:]
        elif i > 1 and r < 0.010:
            pos = rng.randrange(len(line) + 1)
            line = line[:pos] + rng.choice((b"\t", b"\x01", b"\x1b", b"\x7f",
                                            b"\xe9")) + line[pos:]
        elif i > 1 and r < 0.011:
            line = line + b"\r\r"
        out.append(line)
    text = b"\n".join(out)
    # A Ctrl-Z shortly before the end: the rest is not data.
    cut = len(text) - rng.randrange(200, 2000)
    text = text[:cut] + b"\x1a" + text[cut:]
    return text


def make_exports(workdir, dates):
    paths = []
    for name, arguments, rough in CASES:
        path = os.path.join(workdir, name + ".qif")
        subprocess.run([sys.executable, GENERATOR, "--output", path,
                        "--dates", dates] + arguments, check=True)
        if rough:
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(roughen(data, len(name)))
        paths.append(path)
    # Without a line end at the very end, and a Ctrl-Z right after the header.
    path = os.path.join(workdir, "no-final-eol.qif")
    subprocess.run([sys.executable, GENERATOR, "--output", path,
                    "--records", "3000"], check=True)
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.rstrip(b"\r\n") + b"\r\nPLAST LINE")
    paths.append(path)
    path = os.path.join(workdir, "ctrl-z-early.qif")
    with open(path, "wb") as f:
        f.write(b"!Type:Bank\r\n\x1aD 1/ 5/93\r\nNE-PMT\r\n^\r\n")
    paths.append(path)
    return paths


def run(binary, export, report, csv, page, workers):
    options = ["--csv", csv] if csv else []
    options += ["--html", page] if page else []
    env = dict(os.environ)
    if workers is not None:
        env["TOLB_WORKERS"] = str(workers)
    with open(os.devnull, "rb") as stdin:
        result = subprocess.run([binary] + options + [export, report],
                                stdin=stdin, capture_output=True, env=env)
    return result.returncode, result.stdout


def same_file(a, b):
    return (os.path.exists(a) == os.path.exists(b) and
            (not os.path.exists(a) or filecmp.cmp(a, b, shallow=False)))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference", required=True)
    parser.add_argument("--candidate", required=True)
    parser.add_argument("--export", action="append", default=[],
                        help="a further export to compare on (repeatable)")
    parser.add_argument("--with-marker", action="append", default=[],
                        help="a further export, compared as it is and with "
                             "an electronic-payment mark appended, so that "
                             "a bank export without one is scanned too")
    parser.add_argument("--csv", action="store_true",
                        help="also write and compare the CSV file")
    parser.add_argument("--html", action="store_true",
                        help="also write and compare the web page")
    parser.add_argument("--workers", action="append", type=int, default=[],
                        help="run with TOLB_WORKERS=N (repeatable; default: "
                             "as the machine decides)")
    parser.add_argument("--dates", choices=("padded", "unpadded", "iso"),
                        default="padded",
                        help="the date form of the generated exports")
    parser.add_argument("--workdir", default=None)
    args = parser.parse_args(argv)

    with tempfile.TemporaryDirectory(dir=args.workdir) as workdir:
        exports = make_exports(workdir, args.dates) + args.export
        for export in args.with_marker:
            marked = os.path.join(workdir, "marked-" + os.path.basename(export))
            with open(export, "rb") as f:
                data = f.read()
            with open(marked, "wb") as f:
                f.write(data + b"\r\nNE-PMT\r\n")
            exports += [export, marked]
        failures = 0
        runs = 0
        for export in exports:
            for workers in args.workers or [None]:
                got = []
                for tag, binary in (("ref", args.reference),
                                    ("new", args.candidate)):
                    report = os.path.join(workdir, "report-%s.rpt" % tag)
                    csv = (os.path.join(workdir, "rows-%s.csv" % tag)
                           if args.csv else None)
                    page = (os.path.join(workdir, "page-%s.html" % tag)
                            if args.html else None)
                    for path in (report, csv, page):
                        if path and os.path.exists(path):
                            os.remove(path)
                    status, console = run(binary, export, report, csv, page,
                                          workers)
                    # The console names the outputs; both runs name them
                    # alike.
                    for name in (b"REPORT", b"ROWS", b"PAGE"):
                        console = console.replace(
                            name + b"-" + tag.upper().encode(), name)
                    got.append((status, console, report, csv, page))
                (s1, c1, r1, v1, p1), (s2, c2, r2, v2, p2) = got
                same = (s1 == s2 and c1 == c2 and same_file(r1, r2) and
                        (not args.csv or same_file(v1, v2)) and
                        (not args.html or same_file(p1, p2)))
                size = os.path.getsize(r1) if os.path.exists(r1) else 0
                print("%-4s %-40s %-10s status %d, report %d bytes"
                      % ("ok" if same else "DIFF", os.path.basename(export),
                         "" if workers is None else "workers %d" % workers,
                         s1, size))
                failures += not same
                runs += 1
        exports = [None] * runs
        print("%d of %d exports differ" % (failures, len(exports)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

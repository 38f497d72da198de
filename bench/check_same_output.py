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


def make_exports(workdir):
    paths = []
    for name, arguments, rough in CASES:
        path = os.path.join(workdir, name + ".qif")
        subprocess.run([sys.executable, GENERATOR, "--output", path]
                       + arguments, check=True)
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


def run(binary, export, report):
    with open(os.devnull, "rb") as stdin:
        result = subprocess.run([binary, export, report], stdin=stdin,
                                capture_output=True)
    return result.returncode, result.stdout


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
    parser.add_argument("--workdir", default=None)
    args = parser.parse_args(argv)

    with tempfile.TemporaryDirectory(dir=args.workdir) as workdir:
        exports = make_exports(workdir) + args.export
        for export in args.with_marker:
            marked = os.path.join(workdir, "marked-" + os.path.basename(export))
            with open(export, "rb") as f:
                data = f.read()
            with open(marked, "wb") as f:
                f.write(data + b"\r\nNE-PMT\r\n")
            exports += [export, marked]
        failures = 0
        for export in exports:
            got = []
            for tag, binary in (("ref", args.reference),
                                ("new", args.candidate)):
                report = os.path.join(workdir, "report-%s.rpt" % tag)
                if os.path.exists(report):
                    os.remove(report)
                status, console = run(binary, export, report)
                # The console names the report; both runs name it alike.
                console = console.replace(b"REPORT-" + tag.upper().encode(),
                                          b"REPORT")
                got.append((status, console, report))
            (s1, c1, r1), (s2, c2, r2) = got
            same_report = (os.path.exists(r1) == os.path.exists(r2) and
                           (not os.path.exists(r1) or
                            filecmp.cmp(r1, r2, shallow=False)))
            same = s1 == s2 and c1 == c2 and same_report
            size = os.path.getsize(r1) if os.path.exists(r1) else 0
            print("%-4s %-40s status %d, report %d bytes"
                  % ("ok" if same else "DIFF", os.path.basename(export), s1,
                     size))
            failures += not same
        print("%d of %d exports differ" % (failures, len(exports)))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

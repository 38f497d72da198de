#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the real tolb binary over exports whose payments carry a program's
own words in their check numbers, with --mark, and over the same exports
with "E-PMT" in their place, without: the report, the CSV file and the
console must be the same byte for byte.

Usage: run_mark_cases.py PATH_TO_TOLB GOLDEN_DIR EXAMPLE_EXPORT GENERATOR

The exports are the golden cases', the bundled example and a generated one
of more than 2 MiB, which is also run with workers. Only the check numbers
change: a word elsewhere (a payee, a memo) is left, and counts for nothing.
"""

import os
import re
import subprocess
import sys
import tempfile

# Each case: the words given, the word each "E-PMT" of a check number
# becomes in turn, and TOLB_WORKERS for the run (None: the run's own
# choice).
CASES = [
    ("one word", ["EFT"], ["EFT"], None),
    ("two words taking turns", ["ONLINE", "BILLPAY"], ["ONLINE", "BILLPAY"], None),
    ("the word inside other text", ["PMT"], ["EPMT", "PMT#", "xPMTx"], None),
    ("two words, no workers", ["EFT", "WEB"], ["WEB", "EFT"], "0"),
    ("two words, three workers", ["EFT", "WEB"], ["WEB", "EFT"], "3"),
]


def marked(export, words):
    """The export with each "E-PMT" of an N line replaced by the next of
    `words`, in turn; other lines as they were."""
    turn = [0]

    def mark(match):
        word = words[turn[0] % len(words)]
        turn[0] += 1
        return word.encode()

    lines = export.split(b"\n")
    for i, line in enumerate(lines):
        if line.startswith(b"N"):
            lines[i] = re.sub(rb"E-PMT", mark, line)
    return b"\n".join(lines)


def run(tolb, directory, export, options, workers):
    """Console, report and CSV file of one run over `export`."""
    for name in ("a.qif", "r.rpt", "pay.csv"):
        path = os.path.join(directory, name)
        if os.path.exists(path):
            os.remove(path)
    with open(os.path.join(directory, "a.qif"), "wb") as f:
        f.write(export)
    env = {"LC_ALL": "C", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    if workers is not None:
        env["TOLB_WORKERS"] = workers
    done = subprocess.run([tolb] + options + ["--csv", "pay.csv", "a.qif", "r.rpt"],
                          cwd=directory, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    outputs = [done.returncode, done.stdout]
    for name in ("r.rpt", "pay.csv"):
        path = os.path.join(directory, name)
        outputs.append(open(path, "rb").read() if os.path.exists(path) else None)
    return outputs


def exports(golden_dir, example, generator, directory):
    """(name, bytes) of every export the cases run over."""
    for case in sorted(os.listdir(golden_dir)):
        path = os.path.join(golden_dir, case, "export.qif")
        if os.path.exists(path):
            yield case, open(path, "rb").read()
    yield "example", open(example, "rb").read()
    big = os.path.join(directory, "big.qif")
    subprocess.run([sys.executable, generator, "--records", "60000", "--lf",
                    "--output", big], check=True)
    data = open(big, "rb").read()
    os.remove(big)
    # Payees that hold a word without being marked by it.
    data = data.replace(b"\nPACME", b"\nPEFT WEB ACME", 50)
    yield "generated", data


def main():
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    tolb = os.path.abspath(sys.argv[1])
    failed = 0
    with tempfile.TemporaryDirectory(prefix="tolb_mark_") as directory:
        for export_name, export in exports(sys.argv[2], sys.argv[3], sys.argv[4], directory):
            if b"E-PMT" not in export:
                continue
            for name, given, words, workers in CASES:
                if workers is not None and export_name != "generated":
                    continue
                label = "%s: %s" % (export_name, name)
                options = [a for word in given for a in ("--mark", word)]
                want = run(tolb, directory, export, [], workers)
                got = run(tolb, directory, marked(export, words), options, workers)
                names = ("status", "console", "report", "CSV file")
                differ = [n for n, a, b in zip(names, want, got) if a != b]
                if want[2] is None:
                    differ.append("no report")
                if differ:
                    failed += 1
                    print("FAIL: %s: %s differs" % (label, ", ".join(differ)))
                else:
                    print("ok:   %s" % label)
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

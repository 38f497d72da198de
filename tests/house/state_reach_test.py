#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The whole run's state reaches few functions, all of the run:
scripts/state_reach.py --check passes on the tree, and fails on small
trees planted with too many functions taking run_state& or with one
outside src/run; what is not a parameter list (a member, a call, a
comment) is not counted."""

import sys
import tempfile

from planted_tree import ROOT, run_check, tool, write

TOOL = tool("state_reach.py")


def reach_of(root, *flags):
    return run_check(TOOL, root, "--check", *flags)


# The run's header declaring what its .cc defines: one function, counted
# once; a member, a call and a comment that are no parameter lists.
BASE = {
    "src/run/scan.h": "#pragma once\nvoid scan_export(run_state& run);\n",
    "src/run/scan.cc": ("void scan_export(run_state& run) {\n  run_state& again = run;\n"
                        "  finish(again);\n}\n// void old(run_state& run);\n"
                        "struct scope {\n  run_state& m_run;\n};\n"),
    "src/analysis/totals.cc": "void close(analysis_state& analysis, int month) {}\n",
}

# Each case: the files written over the base tree, the exit status of
# --check with a bound of 3, and a text the output holds.
CASES = [
    ("the base tree", {}, 0, "run_state&: 1 functions (src/run 1)"),
    ("at the bound", {"src/run/stop.cc": "void a(run_state& r) {}\nvoid b(const run_state& r, int) {}\n"},
     0, "run_state&: 3 functions"),
    ("over the bound",
     {"src/run/stop.cc": "void a(run_state& r) {}\nvoid b(run_state& r) {}\nvoid c(run_state&) {}\n"},
     1, "too many: 4 functions take run_state&, at most 3 may"),
    ("outside the run",
     {"src/analysis/month.cc": "void month(int a,\n           run_state& run) {}\n"},
     1, "run_state& outside src/run: src/analysis"),
    ("the analysis's state counted",
     {"src/report/page.cc": "void page(const analysis_state& a) {}\n"}, 0,
     "analysis_state&: 2 functions (src/analysis 1, src/report 1)"),
]


def main():
    failed = 0
    for name, files, status, text in CASES:
        with tempfile.TemporaryDirectory() as root:
            for rel, body in {**BASE, **files}.items():
                write(root, rel, body)
            got = reach_of(root, "--most=3")
        if got.returncode != status or text not in got.stdout:
            print(f"FAIL {name}: status {got.returncode}, want {status}, '{text}' in:\n{got.stdout}")
            failed += 1
    tree = reach_of(ROOT)
    print(tree.stdout)
    if tree.returncode != 0:
        print("FAIL the tree")
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The folders of the sources depend one way and as the table of allowed
uses says: scripts/folder_graph.py finds no circle and no use outside the
table in the tree, and finds those planted in small trees of its own. Its
checks of the include style, the headers' places and #if are tried on
planted trees too; on the tree they are enforced with --strict, as CTest
runs it."""

import os
import sys
import tempfile

from planted_tree import ROOT, run_check, tool, write

TOOL = tool("folder_graph.py")


def graph_of(root, *flags):
    return run_check(TOOL, root, "--files", *flags)


def planted_tree(root, circle):
    """input below analysis below run; with `circle`, input reaches up."""
    write(root, "include/tolb/dates.h", "#pragma once\n")
    write(root, "include/tolb/scan.h", "#pragma once\n")
    write(root, "include/tolb/shared.h", "#pragma once\n")
    write(root, "src/analysis/dates.cc", '#include "tolb/dates.h"\n#include "tolb/shared.h"\n')
    write(root, "src/run/scan.cc", '#include "tolb/scan.h"\n#include "tolb/dates.h"\n')
    write(root, "src/input/export_check.cc",
          '#include "tolb/shared.h"\n' + ('#include "tolb/scan.h"\n' if circle else ""))
    write(root, "src/platform/posix/posix_files.cc", '#include "tolb/shared.h"\n')
    if circle:
        write(root, "src/analysis/month.cc", '#include "tolb/dates.h"\n')
        write(root, "include/tolb/dates.h", '#pragma once\n#include "tolb/shared.h"\n')
        write(root, "include/tolb/shared.h", '#pragma once\n')
        write(root, "src/input/export_check.cc", '#include "tolb/scan.h"\n')
        write(root, "src/run/scan.cc", '#include "tolb/scan.h"\n#include "tolb/dates.h"\n'
              '#include "tolb/export_check.h"\n')
        write(root, "include/tolb/export_check.h", '#pragma once\n#include "tolb/dates.h"\n')
        write(root, "src/analysis/dates.cc", '#include "tolb/dates.h"\n#include "tolb/scan.h"\n')


def lower_tree(root):
    """report, analysis and run as they may be: a header shared, a header of
    analysis used by the run, a folder's own header named from src/."""
    write(root, "include/tolb/fixed_text.h", "#pragma once\n")
    write(root, "include/tolb/dates.h", '#pragma once\n#include "tolb/fixed_text.h"\n')
    write(root, "src/analysis/dates.cc", '#include "tolb/dates.h"\n#include "analysis/month.h"\n')
    write(root, "src/analysis/month.h", "#ifndef TOLB_MONTH_H\n#define TOLB_MONTH_H\n#endif\n")
    write(root, "src/report/page.cc", '#include "tolb/fixed_text.h"\n')
    write(root, "src/run/scan.cc", '#include "tolb/dates.h"\n')
    write(root, "src/run/main.cc", "#ifdef _WIN32\n#endif\n")
    write(root, "src/platform/posix/files.cc", "#if defined(__linux__)\n#endif\n")


# Each planted fault: the files written over the lower tree, whether the
# tool fails without --strict and with it, and the text its finding holds.
PLANTED = [
    ("report uses an analysis header in include/tolb",
     {"src/report/page.cc": '#include "tolb/dates.h"\n'}, 1, 1,
     "not allowed: src/report -> src/analysis"),
    ("report uses a header analysis keeps",
     {"src/report/page.cc": '#include "analysis/month.h"\n'}, 1, 1,
     "not allowed: src/report -> src/analysis"),
    ("input uses the run",
     {"src/input/cutter.cc": '#include "run/scan.h"\n', "src/run/scan.h": "#pragma once\n"}, 1, 1,
     "not allowed: src/input -> src/run"),
    ("a header named beside its file",
     {"src/analysis/dates.cc": '#include "month.h"\n'}, 0, 1,
     'include style: src/analysis/dates.cc:1: "month.h" is named "analysis/month.h"'),
    ("a shared header named in angle brackets",
     {"src/report/page.cc": "#include <tolb/fixed_text.h>\n"}, 0, 1,
     "include style: src/report/page.cc:1: <tolb/fixed_text.h>"),
    ("a folder's own header used by another folder",
     {"src/run/scan.cc": '#include "analysis/month.h"\n'}, 0, 1,
     "header place: src/run/scan.cc:1: src/analysis/month.h is kept by src/analysis"),
    ("a shared header used by one folder",
     {"include/tolb/pages.h": "#pragma once\n", "src/report/page.cc": '#include "tolb/pages.h"\n'},
     0, 1, "header place: include/tolb/pages.h: used by src/report alone"),
    ("#ifdef in the analysis",
     {"src/analysis/dates.cc": '#include "tolb/dates.h"\n#ifdef FAST\n#endif\n'}, 0, 1,
     "#if: src/analysis/dates.cc:2: #ifdef FAST"),
    ("#if in a shared header, behind its guard",
     {"include/tolb/dates.h": "#ifndef D\n#define D\n#if X\n#endif\n#endif\n"}, 0, 1,
     "#if: include/tolb/dates.h:3: #if X"),
]


def planted_cases(tmp):
    failures = []
    clean = os.path.join(tmp, "lower")
    lower_tree(clean)
    for flags in ((), ("--strict",)):
        result = graph_of(clean, *flags)
        if result.returncode != 0:
            failures.append(f"a tree as it may be was refused {flags}:\n" + result.stdout)
    for number, (name, files, plain, strict, finding) in enumerate(PLANTED):
        root = os.path.join(tmp, f"planted{number}")
        lower_tree(root)
        for rel, text in files.items():
            write(root, rel, text)
        for flags, wanted in (((), plain), (("--strict",), strict)):
            result = graph_of(root, *flags)
            if result.returncode != wanted or finding not in result.stdout:
                failures.append(f"{name} {flags}: exit {result.returncode}, not {wanted}, "
                                f"or no {finding!r}:\n" + result.stdout)
    return failures


def main():
    strict = "--strict" in sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        failures += planted_cases(tmp)
        clean = os.path.join(tmp, "clean")
        planted_tree(clean, circle=False)
        result = graph_of(clean)
        if result.returncode != 0:
            failures.append("a tree without a circle was refused:\n" + result.stdout)
        circled = os.path.join(tmp, "circled")
        planted_tree(circled, circle=True)
        result = graph_of(circled)
        if result.returncode != 1 or "circle: " not in result.stdout:
            failures.append("the planted circle was not found:\n" + result.stdout)
    result = graph_of(ROOT, *(("--strict",) if strict else ()))
    print(result.stdout)
    if result.returncode != 0:
        failures.append("the sources' folders form a circle, use one another otherwise than "
                        "allowed" + (", or hold findings" if strict else ""))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("folders depend one way, as allowed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

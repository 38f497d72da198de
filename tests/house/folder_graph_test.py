#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The folders of the sources depend one way: scripts/folder_graph.py finds
no circle in the tree, and finds the circle planted in a small tree of its
own."""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "scripts", "folder_graph.py")


def graph_of(root):
    return subprocess.run([sys.executable, TOOL, "--files", f"--root={root}"],
                          capture_output=True, text=True)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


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


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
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
    result = graph_of(ROOT)
    if result.returncode != 0:
        failures.append("the sources' folders form a circle:\n" + result.stdout)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("folders depend one way")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

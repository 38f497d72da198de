#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The road of one record as ARCHITECTURE.md tells it ("The road of one
record") against the road scripts/record_road.py measures on the trace
build, alone (its part "### Alone") and with workers ("### With
workers"), with the turn-backs each part states. The differences are
printed; they fail the test with --strict (as CTest runs it). The comparison itself is tried first on planted
roads, so that a difference it should see is seen.

  record_road_test.py --tolb TRACE_BUILD/src/tolb [--strict]
"""

import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import record_road  # noqa: E402

SKIPPED = 77

PLANTED_TABLE = """\
## The road of one record

| # | file | folder | what it does with the record |
|---|---|---|---|
| 1 | `src/run/scan.cc` | run | asks |
| 2 | `src/input/cutter.cc` (`include/tolb/cutter.h`, `piece.h`) | input | cuts |
| 3 | `src/analysis/book.cc` | analysis | books |
| 4 | `src/report/pages.cc`, `out.cc` | report | writes |

## After
"""

TABLE_ROAD = ["src/run/scan.cc", "src/input/cutter.cc", "include/tolb/cutter.h",
              "include/tolb/piece.h", "src/analysis/book.cc", "src/report/pages.cc",
              "src/report/out.cc"]


def planted(road, returns=(), helpers=()):
    return {"road": road, "returns": {pair: 1 for pair in returns}, "helpers": set(helpers)}


# Planted roads: the differences the comparison must find (a part of each).
PLANTED = [
    ("the table's own road", planted(TABLE_ROAD), []),
    ("a file left out", planted([f for f in TABLE_ROAD if f != "src/analysis/book.cc"]),
     ["names src/analysis/book.cc, which the record does not pass"]),
    ("a file more", planted(TABLE_ROAD + ["src/run/key_test.cc"]),
     ["passes src/run/key_test.cc, which the table does not name"]),
    ("two stages the other way round",
     planted(["src/run/scan.cc", "src/analysis/book.cc", "src/input/cutter.cc",
              "include/tolb/cutter.h", "include/tolb/piece.h", "src/report/pages.cc",
              "src/report/out.cc"]),
     ["src/input/cutter.cc before src/analysis/book.cc"]),
    ("a turn back", planted(TABLE_ROAD, [("src/analysis/book.cc", "src/input/cutter.cc")]),
     ["turns back from src/analysis/book.cc to src/input/cutter.cc"]),
    ("a return to a helper only", planted(TABLE_ROAD, [("src/report/out.cc", "include/tolb/piece.h")],
                                          ["include/tolb/piece.h"]), []),
    ("a turn back the table states",
     planted(TABLE_ROAD, [("src/report/pages.cc", "src/input/cutter.cc")]), [],
     {("src/report/pages.cc", "src/input/cutter.cc")}),
    ("a turn back stated and gone", planted(TABLE_ROAD),
     ["states a turn back from src/report/pages.cc to src/input/cutter.cc"],
     {("src/report/pages.cc", "src/input/cutter.cc")}),
]


def check_comparison():
    failures = []
    rows = record_road.table_of_road(PLANTED_TABLE)
    if [f for own, companions in rows for f in own + companions] != TABLE_ROAD:
        failures.append(f"the planted table was read as {rows}")
    stated = record_road.stated_returns(
        PLANTED_TABLE.replace("## After", "- turns back: `a.cc` → `b.cc`\n\n## After"))
    if stated != {("a.cc", "b.cc")}:
        failures.append(f"the planted turn back was read as {stated}")
    for name, road, wanted, *given in PLANTED:
        found = record_road.differences(road, rows, given[0] if given else ())
        missing = [w for w in wanted if not any(w in line for line in found)]
        if missing or (not wanted and found):
            failures.append(f"{name}: found {found}, wanted {wanted}")
    return failures


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--tolb", required=True)
    parser.add_argument("--strict", action="store_true")
    args = parser.parse_args(argv)
    failures = check_comparison()
    for tool in ("addr2line", "nm", "setarch"):
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is missing")
            return SKIPPED
    with open(os.path.join(ROOT, "ARCHITECTURE.md"), encoding="utf-8") as f:
        document = f.read()
    work = tempfile.mkdtemp(prefix="record_road_test.")
    try:
        roads = record_road.measure_both(os.path.abspath(args.tolb), work, workers=2)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    differing = 0
    for part, title in (("alone", "alone"), ("with workers", "workers (2)")):
        result = roads["alone" if part == "alone" else "workers"]
        record_road.print_road(title, result)
        found = record_road.differences(result, record_road.table_of_road(document, part),
                                        record_road.stated_returns(document, part))
        for line in found:
            print(f"  differs from ARCHITECTURE.md: {line}")
        differing += len(found)
    if differing:
        print(f"{differing} differences from the table in ARCHITECTURE.md"
              + ("" if args.strict else " (they fail the test only with --strict)"))
        if args.strict:
            failures.append("the road measured is not the road ARCHITECTURE.md tells")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Whole runs of two or more tolb builds in pairs on one export.

Each round runs every build once, taking turns at coming first, with
standard input from /dev/null, standard output to /dev/null and the report
written beside the export and deleted. A shared machine drifts by tens of
per cent within minutes, so the figure to read is the median of the ratios
of the runs of one round to the first build's run in it.

    bench/pairs.py --rounds 16 --pin 3 --export big.qif OLD NEW

`--workers N` sets TOLB_WORKERS for every run (default 0, the run alone;
`--workers default` leaves it unset).
"""

import argparse
import os
import statistics
import sys

from run_bench import in_turn, remove, run_child


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Whole runs of tolb builds in alternating pairs.")
    parser.add_argument("builds", nargs="+", help="tolb binaries; the first "
                        "is the one the others are set against")
    parser.add_argument("--export", required=True, help="the export to read")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--pin", default=None,
                        help="processors for taskset -c (default: none)")
    parser.add_argument("--workers", default="0",
                        help="TOLB_WORKERS for every run, or 'default'")
    return parser.parse_args(argv)


def run_once(build, export, report, pin, env):
    """Wall and processor time of one run; its report is deleted."""
    prefix = ["taskset", "-c", pin] if pin else []
    times = run_child(prefix + [build, export, report], env)
    remove(report)
    return times


def main(argv):
    args = parse_args(argv)
    env = dict(os.environ)
    if args.workers != "default":
        env["TOLB_WORKERS"] = args.workers
    report = os.path.join(os.path.dirname(os.path.abspath(args.export)),
                          "pairs-report.%d.txt" % os.getpid())
    walls = {build: [] for build in args.builds}
    cpus = {build: [] for build in args.builds}
    for round_number in range(args.rounds):
        for i in in_turn(len(args.builds), round_number):
            build = args.builds[i]
            wall, cpu = run_once(build, args.export, report, args.pin, env)
            walls[build].append(wall)
            cpus[build].append(cpu)
    first = args.builds[0]
    print("%d rounds, export %s, pinned to %s, TOLB_WORKERS %s"
          % (args.rounds, os.path.basename(args.export), args.pin or "none",
             args.workers))
    for build in args.builds:
        ratios = [a / b for a, b in zip(walls[build], walls[first])]
        cpu_ratios = [a / b for a, b in zip(cpus[build], cpus[first])]
        print("%-40s wall median %.4f s, fastest %.4f s, processor %.4f s,"
              " ratio of pairs %.3f, of their processor time %.3f"
              % (build, statistics.median(walls[build]), min(walls[build]),
                 statistics.median(cpus[build]), statistics.median(ratios),
                 statistics.median(cpu_ratios)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

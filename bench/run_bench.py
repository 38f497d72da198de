#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time tolb against `cp` of the same export, side by side.

The floor for tolb is what it costs to read the export and write a file as
large, so every round copies the export with `cp` and then runs tolb on it,
alternating, on the same cached file; the copy and the report are written
into the same directory (the same disk) and deleted after each round.  tolb
runs with standard input from /dev/null (no key is ever pressed) and standard
output to /dev/null.

Printed per export: the median wall time of cp and of tolb, their ratio,
tolb's throughput in MB/s of export, and tolb's peak resident set size
(measured with /usr/bin/time -f %M when that exists, else with
getrusage(RUSAGE_CHILDREN) of a run in a fresh child). Then, for the
standard set's 100- and 450k-payee exports (or the two given with --pair),
tolb's medians on the two timed alternately and their ratio.

One command runs the standard set (exports made with gen_export.py):

  bench/run_bench.py --tolb build/release/src/tolb

Or time one export of your own:

  bench/run_bench.py --tolb build/release/src/tolb --export big.qif
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "gen_export.py")
TIME_TOOL = "/usr/bin/time"

# name, generator arguments; the sizes the speed goals are stated for.
STANDARD_SET = (
    ("small-1mb", ["--records", "12500", "--payees", "1000"]),
    ("big-8m-crlf", ["--records", "8000000", "--payees", "1000"]),
    ("big-8m-lf", ["--records", "8000000", "--payees", "1000", "--lf"]),
    ("1m-100-payees", ["--records", "1000000", "--payees", "100",
                       "--eshare", "0.5"]),
    ("1m-450k-payees", ["--records", "1000000", "--payees", "450000",
                        "--eshare", "0.5"]),
)


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Time tolb against cp of the same export.")
    parser.add_argument("--tolb", required=True, help="the tolb binary")
    parser.add_argument("--export", action="append", default=[],
                        help="an export to time (repeatable); without it the "
                             "standard set is generated and timed")
    parser.add_argument("--only", action="append", default=[],
                        help="time only this member of the standard set "
                             "(repeatable)")
    parser.add_argument("--rounds", type=int, default=7,
                        help="alternating rounds of cp and tolb (default 7)")
    parser.add_argument("--workdir", default=None,
                        help="where exports, copies and reports go "
                             "(default: build/bench-data beside bench/)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the generated exports for the next run")
    parser.add_argument("--pair", nargs=2, metavar=("FEW", "MANY"),
                        help="also time tolb on these two exports alternately "
                             "and print the ratio of MANY's median to FEW's "
                             "(with the standard set: the 100- and the "
                             "450k-payee exports)")
    return parser.parse_args(argv)


def run_child(argv, stdout_path=os.devnull):
    """Runs argv with stdin and stdout at /dev/null; wall seconds."""
    with open(os.devnull, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        result = subprocess.run(argv, stdin=stdin, stdout=stdout,
                                stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("%s failed with status %d" % (argv[0], result.returncode))
    return elapsed


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def peak_rss_kib(argv):
    """Peak RSS in KiB of one run of argv, and how it was measured."""
    if os.access(TIME_TOOL, os.X_OK):
        with open(os.devnull, "rb") as stdin, \
                open(os.devnull, "wb") as stdout:
            result = subprocess.run([TIME_TOOL, "-f", "%M"] + argv,
                                    stdin=stdin, stdout=stdout,
                                    stderr=subprocess.PIPE, text=True)
        lines = result.stderr.strip().splitlines()
        if result.returncode == 0 and lines and lines[-1].isdigit():
            return int(lines[-1]), "/usr/bin/time"
    # A fresh Python child runs argv, so RUSAGE_CHILDREN there covers only
    # that one run and not the larger children of this script.
    probe = ("import resource,subprocess,sys;"
             "subprocess.run(sys.argv[1:],stdin=subprocess.DEVNULL,"
             "stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", probe] + argv,
                         capture_output=True, text=True).stdout.split()
    kib = int(out[-1]) if out else 0
    if sys.platform == "darwin":
        kib //= 1024  # bytes there
    return kib, "getrusage"


def time_export(tolb, export, rounds):
    directory = os.path.dirname(os.path.abspath(export))
    copy = os.path.join(directory, "bench-copy.tmp")
    report = os.path.join(directory, "bench-report.tmp")
    remove(copy)
    remove(report)
    # One untimed round warms the page cache for both programs.
    run_child(["cp", export, copy])
    remove(copy)
    run_child([tolb, export, report])
    report_bytes = os.path.getsize(report)
    remove(report)
    cp_times, tolb_times = [], []
    for _ in range(rounds):
        cp_times.append(run_child(["cp", export, copy]))
        remove(copy)
        tolb_times.append(run_child([tolb, export, report]))
        remove(report)
    rss, how = peak_rss_kib([tolb, export, report])
    remove(report)
    return {
        "export_bytes": os.path.getsize(export),
        "report_bytes": report_bytes,
        "cp": statistics.median(cp_times),
        "tolb": statistics.median(tolb_times),
        "rss_kib": rss,
        "rss_how": how,
    }


def time_pair(tolb, few, many, rounds):
    """Medians of tolb on two exports timed alternately, so that the load of
    a shared machine weighs on both alike."""
    report = os.path.join(os.path.dirname(os.path.abspath(few)),
                          "bench-report.tmp")
    times = {few: [], many: []}
    for path in (few, many):  # warm the page cache
        run_child([tolb, path, report])
        remove(report)
    for _ in range(rounds):
        for path in (few, many):
            times[path].append(run_child([tolb, path, report]))
            remove(report)
    return statistics.median(times[few]), statistics.median(times[many])


def generate(workdir, name, arguments):
    path = os.path.join(workdir, name + ".qif")
    stamp = path + ".args"
    wanted = " ".join(arguments)
    if os.path.exists(path) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == wanted:
                return path
    print("generating %s (%s)" % (name, wanted), flush=True)
    subprocess.run([sys.executable, GENERATOR, "--output", path] + arguments,
                   check=True)
    with open(stamp, "w") as f:
        f.write(wanted)
    return path


def describe_machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs" % (model, os.cpu_count() or 0)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    tolb = os.path.abspath(args.tolb)
    if not os.access(tolb, os.X_OK):
        sys.exit("not an executable: " + tolb)
    workdir = args.workdir or os.path.join(os.path.dirname(HERE), "build",
                                           "bench-data")
    os.makedirs(workdir, exist_ok=True)

    generated = []
    if args.export:
        exports = [(os.path.basename(p), p) for p in args.export]
    else:
        members = [m for m in STANDARD_SET
                   if not args.only or m[0] in args.only]
        exports = []
        for name, arguments in members:
            path = generate(workdir, name, arguments)
            exports.append((name, path))
            generated.append(path)

    print("machine: %s" % describe_machine())
    print("tolb: %s, %d alternating rounds, medians" % (tolb, args.rounds))
    header = ("%-16s %9s %9s %8s %8s %6s %9s %9s"
              % ("export", "MB", "report MB", "cp s", "tolb s", "ratio",
                 "tolb MB/s", "RSS KiB"))
    print(header)
    print("-" * len(header))
    rss_how = None
    for name, path in exports:
        r = time_export(tolb, path, args.rounds)
        rss_how = r["rss_how"]
        mb = r["export_bytes"] / 1e6
        print("%-16s %9.1f %9.1f %8.3f %8.3f %6.2f %9.0f %9d"
              % (name, mb, r["report_bytes"] / 1e6, r["cp"], r["tolb"],
                 r["tolb"] / r["cp"] if r["cp"] > 0 else float("inf"),
                 mb / r["tolb"] if r["tolb"] > 0 else float("inf"),
                 r["rss_kib"]), flush=True)
    print("peak RSS measured with %s" % rss_how)

    pair = args.pair
    if pair is None and not args.export:
        paths = dict(exports)
        if "1m-100-payees" in paths and "1m-450k-payees" in paths:
            pair = [paths["1m-100-payees"], paths["1m-450k-payees"]]
    if pair:
        few, many = time_pair(tolb, pair[0], pair[1], args.rounds)
        print("alternately: %s %.3f s, %s %.3f s, ratio %.2f"
              % (os.path.basename(pair[0]), few, os.path.basename(pair[1]),
                 many, many / few if few > 0 else float("inf")))

    if generated and not args.keep:
        for path in generated:
            remove(path)
            remove(path + ".args")
    return 0


if __name__ == "__main__":
    sys.exit(main())

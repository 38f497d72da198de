#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Time tolb against `cp` of the same export, side by side, on one, two and
all processors, idle and busy.

The floor for tolb is what it costs to read the export and write a file as
large, so in every condition each round copies the export with `cp` and then
runs tolb on it, alternating, on the same cached file; the copy and the
report are written into the same directory and deleted after each round.
tolb runs with standard input from /dev/null (no key is ever pressed) and
standard output to /dev/null.

One command makes the whole table (exports made with gen_export.py):

  bench/run_bench.py --tolb build/release/src/tolb

It prints, for the 650 MB export, the median wall time of cp and of tolb
and their ratio pinned to one processor, to two, on all of them, and on all
of them while each also runs a busy loop; the processor time (user and
system) of tolb's all-processor run against cp's wall time; tolb's peak
resident set size; and tolb on the export of a million payees against the
one of a hundred (both a million records), alone (TOLB_WORKERS=0) and with
its workers, timed alternately. Each figure is set against its target.

Or time one export of your own in the same conditions:

  bench/run_bench.py --tolb build/release/src/tolb --export big.qif
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "gen_export.py")

BIG = ("big-8m-crlf", ["--records", "8000000", "--payees", "1000"])
FEW = ("1m-100-payees", ["--records", "1000000", "--payees", "100",
                         "--eshare", "0.5"])
MANY = ("1m-1m-payees", ["--records", "1000000", "--payees", "1000000",
                         "--eshare", "0.5"])

TARGETS = {"1": 3.0, "2": 2.0, "all": 1.3, "busy": 3.0}
CPU_TARGET = 4.0        # processor time of the all-processor run, x cp wall
RSS_TARGET_KIB = 8192
PAYEES_TARGET = 2.0


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Time tolb against cp of the same export.")
    parser.add_argument("--tolb", required=True, help="the tolb binary")
    parser.add_argument("--export", default=None,
                        help="time this export instead of the standard one")
    parser.add_argument("--rounds", type=int, default=5,
                        help="alternating rounds per condition (default 5)")
    parser.add_argument("--workdir", default=None,
                        help="where exports, copies and reports go "
                             "(default: build/bench-data beside bench/)")
    parser.add_argument("--keep", action="store_true",
                        help="keep the generated exports for the next run")
    parser.add_argument("--no-payees", action="store_true",
                        help="leave out the million-payee comparison")
    return parser.parse_args(argv)


def allowed_processors():
    if hasattr(os, "sched_getaffinity"):
        return sorted(os.sched_getaffinity(0))
    return list(range(os.cpu_count() or 1))


def run_child(argv, env=None):
    """Runs argv with stdin and stdout at /dev/null: wall seconds and
    processor seconds (user and system)."""
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s failed with status %d" % (argv, child.returncode))
    return wall, usage.ru_utime + usage.ru_stime


def peak_rss_kib(argv):
    """Peak RSS in KiB of one run of argv. A child's own peak counts what
    its process held before exec, here a copy of this Python process, so it
    comes from /usr/bin/time, which is small, or else from the system's
    record of the running process (Linux)."""
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
        if os.access("/usr/bin/time", os.X_OK):
            result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv,
                                    stdin=stdin, stdout=stdout,
                                    stderr=subprocess.PIPE, text=True)
            lines = result.stderr.strip().splitlines()
            if result.returncode == 0 and lines and lines[-1].isdigit():
                return int(lines[-1])
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.DEVNULL)
        peak = 0
        while child.poll() is None:
            try:
                with open("/proc/%d/status" % child.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.01)
        return peak


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


class busy_loops:
    """One busy loop pinned to each processor while the block lasts."""

    def __init__(self, processors):
        self.processors = processors
        self.children = []

    def __enter__(self):
        for cpu in self.processors:
            self.children.append(subprocess.Popen(
                ["taskset", "-c", str(cpu), sys.executable, "-c",
                 "while True: pass"]))
        time.sleep(0.5)
        return self

    def __exit__(self, *_):
        for child in self.children:
            child.kill()
        for child in self.children:
            child.wait()


def time_condition(tolb, export, rounds, pin, env=None):
    """Medians of cp and tolb alternating, both under the same pinning."""
    directory = os.path.dirname(os.path.abspath(export))
    copy = os.path.join(directory, "bench-copy.tmp")
    report = os.path.join(directory, "bench-report.tmp")
    prefix = ["taskset", "-c", ",".join(map(str, pin))] if pin else []
    cp_times, tolb_times, cpu_times = [], [], []
    for round_ in range(rounds + 1):  # the first warms the page cache
        remove(copy)
        remove(report)
        cp_wall, _ = run_child(prefix + ["cp", export, copy])
        remove(copy)
        wall, cpu = run_child(prefix + [tolb, export, report], env)
        remove(report)
        if round_ > 0:
            cp_times.append(cp_wall)
            tolb_times.append(wall)
            cpu_times.append(cpu)
    rss = peak_rss_kib(prefix + [tolb, export, report])
    remove(report)
    return (statistics.median(cp_times), statistics.median(tolb_times),
            statistics.median(cpu_times), rss)


def time_pair(tolb, few, many, rounds, env):
    """Medians of tolb on two exports timed alternately, so that the load of
    a shared machine weighs on both alike."""
    report = os.path.join(os.path.dirname(os.path.abspath(few)),
                          "bench-report.tmp")
    times = {few: [], many: []}
    for round_ in range(rounds + 1):
        for path in (few, many):
            remove(report)
            wall, _ = run_child([tolb, path, report], env)
            remove(report)
            if round_ > 0:
                times[path].append(wall)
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


def describe_machine(processors):
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d processors usable" % (model, len(processors))


def verdict(value, target):
    if value <= target:
        return "met"
    return "NOT met (%.2f x the target)" % (value / target)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    tolb = os.path.abspath(args.tolb)
    if not os.access(tolb, os.X_OK):
        sys.exit("not an executable: " + tolb)
    if not shutil.which("taskset"):
        sys.exit("taskset is needed to pin the runs to processors")
    workdir = args.workdir or os.path.join(os.path.dirname(HERE), "build",
                                           "bench-data")
    os.makedirs(workdir, exist_ok=True)
    processors = allowed_processors()

    generated = []
    if args.export:
        export = args.export
    else:
        export = generate(workdir, *BIG)
        generated.append(export)

    print("machine: %s" % describe_machine(processors))
    print("tolb: %s, %d alternating rounds, medians" % (tolb, args.rounds))
    print("export: %s, %.1f MB" % (os.path.basename(export),
                                    os.path.getsize(export) / 1e6))
    header = "%-34s %8s %8s %7s  %-6s %s" % (
        "condition", "cp s", "tolb s", "x cp", "target", "")
    print(header)
    print("-" * len(header))
    conditions = [("1", "pinned to 1 processor", processors[:1], False),
                  ("2", "pinned to 2 processors", processors[:2], False),
                  ("all", "all %d processors" % len(processors), None, False),
                  ("busy", "all %d, each running a busy loop"
                   % len(processors), None, True)]
    all_cpu = all_cp = rss = None
    for key, label, pin, busy in conditions:
        if key == "2" and len(processors) < 2:
            continue
        if busy:
            with busy_loops(processors):
                cp, wall, cpu, peak = time_condition(tolb, export,
                                                     args.rounds, pin)
        else:
            cp, wall, cpu, peak = time_condition(tolb, export, args.rounds,
                                                 pin)
        if key == "all":
            all_cpu, all_cp, rss = cpu, cp, peak
        ratio = wall / cp if cp > 0 else float("inf")
        print("%-34s %8.3f %8.3f %7.2f  <= %-3.1f %s"
              % (label, cp, wall, ratio, TARGETS[key],
                 verdict(ratio, TARGETS[key])), flush=True)
    cpu_ratio = all_cpu / all_cp if all_cp > 0 else float("inf")
    print("%-34s %8.3f %8.3f %7.2f  <= %-3.1f %s"
          % ("processor time, all processors", all_cp, all_cpu, cpu_ratio,
             CPU_TARGET, verdict(cpu_ratio, CPU_TARGET)))
    print("%-34s %8s %8d %7s  <= %-4d %s"
          % ("peak RSS KiB, all processors", "", rss, "", RSS_TARGET_KIB,
             verdict(rss, RSS_TARGET_KIB)))

    if not args.no_payees:
        few = generate(workdir, *FEW)
        many = generate(workdir, *MANY)
        generated += [few, many]
        for label, workers in (("alone", "0"), ("with workers", None)):
            env = dict(os.environ)
            env.pop("TOLB_WORKERS", None)
            if workers is not None:
                env["TOLB_WORKERS"] = workers
            a, b = time_pair(tolb, few, many, args.rounds, env)
            ratio = b / a if a > 0 else float("inf")
            print("%-34s %8.3f %8.3f %7.2f  <= %-3.1f %s"
                  % ("1M payees vs 100, " + label, a, b, ratio,
                     PAYEES_TARGET, verdict(ratio, PAYEES_TARGET)),
                  flush=True)
        print("(for the payees the columns are the 100-payee and the "
              "million-payee run, and their ratio)")

    if generated and not args.keep:
        for path in generated:
            remove(path)
            remove(path + ".args")
    return 0


if __name__ == "__main__":
    sys.exit(main())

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
its workers, timed alternately; tolb with two --mark words (found in
no check number, so that every one is searched through) against tolb
without, on the 650 MB export pinned to one processor, timed alternately;
and tolb with --html against the run without it, alone and with its
workers. Each figure is set against its target.

Or time one export of your own in the same conditions:

  bench/run_bench.py --tolb build/release/src/tolb --export big.qif

With --before OLD, an earlier build is timed in the same rounds, each
round running cp and then both builds, which take turns at coming first,
so that the two columns compare with each other whatever the load of the
machine does meanwhile; the verdicts are tolb's.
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

TARGETS = {"1": 2.5, "2": 1.8, "all": 1.2, "busy": 2.5}
CPU_TARGET = 3.0        # processor time of the all-processor run, x cp wall
RSS_TARGET_KIB = 8192
PAYEES_TARGET = 2.0
MARK_WORDS = ["--mark", "ONLINE", "--mark", "BILLPAY"]
MARKS_TARGET = 1.1
HTML_TARGET = 1.3       # the run with --html, x the run without it


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Time tolb against cp of the same export.")
    parser.add_argument("--tolb", required=True, help="the tolb binary")
    parser.add_argument("--before", default=None,
                        help="an earlier tolb binary, timed in the same "
                             "rounds for a column of its own")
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
    parser.add_argument("--no-marks", action="store_true",
                        help="leave out the --mark comparison")
    parser.add_argument("--no-html", action="store_true",
                        help="leave out the run with --html")
    parser.add_argument("--html-only", action="store_true",
                        help="time only the run with --html against the "
                             "run without it")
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


def in_turn(count, round_):
    """The order of the builds in a round: forwards, then backwards."""
    order = list(range(count))
    return order if round_ % 2 == 0 else order[::-1]


def time_condition(tolbs, export, rounds, pin, env=None):
    """Medians of cp and of each tolb in turn, all under the same pinning:
    cp's wall time, and for each tolb its wall time, processor time and
    peak RSS."""
    directory = os.path.dirname(os.path.abspath(export))
    copy = os.path.join(directory, "bench-copy.tmp")
    report = os.path.join(directory, "bench-report.tmp")
    prefix = ["taskset", "-c", ",".join(map(str, pin))] if pin else []
    cp_times = []
    walls = [[] for _ in tolbs]
    cpus = [[] for _ in tolbs]
    for round_ in range(rounds + 1):  # the first warms the page cache
        remove(copy)
        remove(report)
        cp_wall, _ = run_child(prefix + ["cp", export, copy])
        remove(copy)
        if round_ > 0:
            cp_times.append(cp_wall)
        # The builds take turns at running right behind the copy, whose
        # writes the system may still be putting out.
        for i in in_turn(len(tolbs), round_):
            wall, cpu = run_child(prefix + [tolbs[i], export, report], env)
            remove(report)
            if round_ > 0:
                walls[i].append(wall)
                cpus[i].append(cpu)
    results = []
    for i, tolb in enumerate(tolbs):
        rss = peak_rss_kib(prefix + [tolb, export, report])
        remove(report)
        results.append((statistics.median(walls[i]),
                        statistics.median(cpus[i]), rss))
    return statistics.median(cp_times), results


def time_pair(tolbs, few, many, rounds, env):
    """Medians of each tolb on two exports, all timed in turn, so that the
    load of a shared machine weighs on all alike: (few, many) for each."""
    report = os.path.join(os.path.dirname(os.path.abspath(few)),
                          "bench-report.tmp")
    times = [{few: [], many: []} for _ in tolbs]
    for round_ in range(rounds + 1):
        for i in in_turn(len(tolbs), round_):
            for path in (few, many):
                remove(report)
                wall, _ = run_child([tolbs[i], path, report], env)
                remove(report)
                if round_ > 0:
                    times[i][path].append(wall)
    return [(statistics.median(t[few]), statistics.median(t[many]))
            for t in times]


def time_options(tolb, export, options, rounds, pin):
    """Medians of tolb on one export without and with `options`, timed in
    turn: (without, with)."""
    report = os.path.join(os.path.dirname(os.path.abspath(export)),
                          "bench-report.tmp")
    prefix = ["taskset", "-c", ",".join(map(str, pin))] if pin else []
    times = ([], [])
    for round_ in range(rounds + 1):  # the first warms the page cache
        for which in in_turn(2, round_):
            remove(report)
            argv = [tolb] + (options if which else []) + [export, report]
            wall, _ = run_child(prefix + argv)
            remove(report)
            if round_ > 0:
                times[which].append(wall)
    return statistics.median(times[0]), statistics.median(times[1])


def time_html(tolbs, export, rounds, env):
    """Medians of each tolb on the export without and with --html, timed in
    turn: (without, with) for each."""
    folder = os.path.dirname(os.path.abspath(export))
    report = os.path.join(folder, "bench-report.tmp")
    page = os.path.join(folder, "bench-page.tmp")
    times = [([], []) for _ in tolbs]
    for round_ in range(rounds + 1):
        for i in in_turn(len(tolbs), round_):
            for html, argv in ((False, [tolbs[i], export, report]),
                               (True, [tolbs[i], "--html", page, export, report])):
                wall, _ = run_child(argv, env)
                remove(report)
                remove(page)
                if round_ > 0:
                    times[i][html].append(wall)
    return [(statistics.median(a), statistics.median(b)) for a, b in times]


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


def ratio_of(a, b):
    return a / b if b > 0 else float("inf")


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    tolb = os.path.abspath(args.tolb)
    tolbs = [tolb]
    if args.before:
        tolbs.insert(0, os.path.abspath(args.before))
    for binary in tolbs:
        if not os.access(binary, os.X_OK):
            sys.exit("not an executable: " + binary)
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
    if args.before:
        print("before: %s, in the same rounds" % tolbs[0])
    print("export: %s, %.1f MB" % (os.path.basename(export),
                                    os.path.getsize(export) / 1e6))
    before_heads = ("%8s %7s " % ("before s", "x cp")) if args.before else ""
    header = "%-34s %8s %s%8s %7s  %-6s %s" % (
        "condition", "cp s", before_heads, "tolb s", "x cp", "target", "")
    print(header)
    print("-" * len(header))

    def row(label, cp, values, target):
        """values: one figure per build, the last tolb's; each set against
        cp's, and the last judged against the target."""
        cells = ""
        for value in values:
            cells += "%8.3f %7.2f " % (value, ratio_of(value, cp))
        last = ratio_of(values[-1], cp)
        print("%-34s %8.3f %s <= %-3.1f %s"
              % (label, cp, cells, target, verdict(last, target)),
              flush=True)

    conditions = [] if args.html_only else [
                  ("1", "pinned to 1 processor", processors[:1], False),
                  ("2", "pinned to 2 processors", processors[:2], False),
                  ("all", "all %d processors" % len(processors), None, False),
                  ("busy", "all %d, each running a busy loop"
                   % len(processors), None, True)]
    all_cp = None
    all_results = None
    for key, label, pin, busy in conditions:
        if key == "2" and len(processors) < 2:
            continue
        if busy:
            with busy_loops(processors):
                cp, results = time_condition(tolbs, export, args.rounds, pin)
        else:
            cp, results = time_condition(tolbs, export, args.rounds, pin)
        if key == "all":
            all_cp, all_results = cp, results
        row(label, cp, [wall for wall, _, _ in results], TARGETS[key])
    if all_results:
        row("processor time, all processors", all_cp,
            [cpu for _, cpu, _ in all_results], CPU_TARGET)
        rss_cells = "".join("%8d %7s " % (rss, "") for _, _, rss in all_results)
        print("%-34s %8s %s <= %-4d %s"
              % ("peak RSS KiB, all processors", "", rss_cells, RSS_TARGET_KIB,
                 verdict(all_results[-1][2], RSS_TARGET_KIB)))

    if not args.no_payees and not args.html_only:
        few = generate(workdir, *FEW)
        many = generate(workdir, *MANY)
        generated += [few, many]
        for label, workers in (("alone", "0"), ("with workers", None)):
            env = dict(os.environ)
            env.pop("TOLB_WORKERS", None)
            if workers is not None:
                env["TOLB_WORKERS"] = workers
            pairs = time_pair(tolbs, few, many, args.rounds, env)
            cells = "".join("%8.3f %7.2f " % (b, ratio_of(b, a))
                            for a, b in pairs)
            a, b = pairs[-1]
            ratio = ratio_of(b, a)
            print("%-34s %8.3f %s <= %-3.1f %s"
                  % ("1M payees vs 100, " + label, a, cells,
                     PAYEES_TARGET, verdict(ratio, PAYEES_TARGET)),
                  flush=True)
        print("(for the payees the columns are tolb's 100-payee run, then "
              "each build's million-payee run and its ratio to its own "
              "100-payee run)")

    if not args.no_marks and not args.html_only:
        # An earlier build may not know the option: only tolb is timed.
        a, b = time_options(tolb, export, MARK_WORDS, args.rounds,
                            processors[:1])
        cells = ("%8s %7s " % ("", "") if args.before else "") + \
            "%8.3f %7.2f " % (b, ratio_of(b, a))
        print("%-34s %8.3f %s <= %-3.1f %s"
              % ("two --mark words vs none, 1 proc", a, cells, MARKS_TARGET,
                 verdict(ratio_of(b, a), MARKS_TARGET)), flush=True)
        print("(for the marks the columns are tolb's run without --mark, then "
              "its run with two words and their ratio)")
    if not args.no_html:
        for label, workers in (("alone", "0"), ("with workers", None)):
            env = dict(os.environ)
            env.pop("TOLB_WORKERS", None)
            if workers is not None:
                env["TOLB_WORKERS"] = workers
            pairs = time_html(tolbs, export, args.rounds, env)
            cells = "".join("%8.3f %7.2f " % (b, ratio_of(b, a)) for a, b in pairs)
            a, b = pairs[-1]
            print("%-34s %8.3f %s <= %-3.1f %s"
                  % ("--html vs without, " + label, a, cells, HTML_TARGET,
                     verdict(ratio_of(b, a), HTML_TARGET)),
                  flush=True)
        print("(for --html the columns are tolb's run without it, then each "
              "build's run with it and its ratio to its own run without)")

    if generated and not args.keep:
        for path in generated:
            remove(path)
            remove(path + ".args")
    return 0


if __name__ == "__main__":
    sys.exit(main())

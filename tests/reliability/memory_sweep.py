#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The memory stop swept over the address-space limit in fine steps.

Usage: memory_sweep.py PATH_TO_TOLB [--step KIB] [--records N] [--jobs N]
                       [--workers 0,1,3,4,8] [--options plain,csv,html,csv+html]
                       [--export FILE] [--low KIB] [--high KIB] [--keep DIR]

An export of many payees, large enough for the workers to take part, is run
at every limit from the least at which the program gets past its start to
the least at which every run ends well, with and without --csv and --html,
with 0, 1, 3, 4 and 8 workers, and with standard input from /dev/null and
from a pipe that stays open. At each limit every run must end alike (the
status, the console and the bytes of every file), and a larger limit must
never give less of any file. The default step keeps the sweep to a minute
or two; a smaller --step (or a larger --records) sweeps longer.
"""
import argparse
import concurrent.futures
import hashlib
import os
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_faults import least_limit  # noqa: E402

OPTIONS = {
    "plain": [],
    "csv": ["--csv", "p.csv"],
    "html": ["--html", "p.html"],
    "csv+html": ["--csv", "p.csv", "--html", "p.html"],
}
FILES = ("r.rpt", "p.csv", "p.html")
NO_MEMORY = b"\r\nError: Memory allocation failure!\r\n\r\nProgram terminated!"


def write_export(path, records):
    """Payments of as many payees as a third of the records, over a few
    years, with deposits and pending and stopped payments among them."""
    parts = ["!Type:Bank\n"]
    for i in range(records):
        month = 1 + (i // 700) % 12
        year = 90 + (i // 8400) % 10
        date = f"{month:2d}/{1 + i % 28:2d}/{year}"
        if i % 10 == 9:
            parts.append(f"D{date}\nT1,{i % 1000:03d}.00\nCX\nPPAYROLL\n^\n")
            continue
        mark = ">>>>>" if i % 17 == 3 else "E-PMT"
        parts.append(f"D{date}\nT-{1 + i % 700}.{i % 100:02d}\nN{mark}\n"
                     f"PPAYEE NUMBER {i // 3:06d}\nA{i:06d}-210-4  {month:02d}/01/{year}\n")
        if i % 23 == 5:
            parts.append("MSTOP REQUESTED (Confirm: 7731-20)\n")
        parts.append("^\n")
    with open(path, "w") as f:
        f.write("".join(parts))


class sweep:
    def __init__(self, tolb, folder):
        self.tolb = tolb
        self.folder = folder
        self.seen = {}

    def run(self, limit_kib, workers, option, stdin):
        """One run in a folder of its own: its status, console, standard
        error, and each file's size and digest (None when it is missing)."""
        key = (limit_kib, workers, option, stdin)
        if key in self.seen:
            return self.seen[key]
        place = tempfile.mkdtemp(dir=self.folder)
        os.symlink(os.path.join(self.folder, "a.qif"), os.path.join(place, "a.qif"))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

        env = dict(os.environ, TOLB_WORKERS=str(workers))
        read_end = write_end = None
        if stdin == "pipe":
            read_end, write_end = os.pipe()
            source = read_end
        else:
            source = subprocess.DEVNULL
        try:
            proc = subprocess.run([self.tolb] + OPTIONS[option] + ["a.qif", "r.rpt"], cwd=place,
                                  env=env, stdin=source, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, preexec_fn=limit, timeout=120)
        finally:
            # The pipe stays open until the run has ended: no key, and no end
            # of the input either.
            for fd in (read_end, write_end):
                if fd is not None:
                    os.close(fd)
        files = []
        for name in FILES:
            path = os.path.join(place, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    data = f.read()
                files.append((len(data), hashlib.sha256(data).hexdigest()))
            else:
                files.append(None)
        shutil.rmtree(place)
        outcome = (proc.returncode, proc.stdout, proc.stderr, tuple(files))
        self.seen[key] = outcome
        return outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tolb")
    parser.add_argument("--step", type=int, default=64, help="KiB between limits (default 64)")
    parser.add_argument("--records", type=int, default=30000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--workers", default="0,1,3,4,8")
    parser.add_argument("--options", default=",".join(OPTIONS))
    parser.add_argument("--export", help="an export to sweep instead of the one made here")
    parser.add_argument("--low", type=int, help="the least limit in KiB (found when left out)")
    parser.add_argument("--high", type=int, help="the largest limit in KiB (found when left out)")
    parser.add_argument("--keep", help="a folder to keep the export in")
    arguments = parser.parse_args()
    if not sys.platform.startswith("linux"):
        print("SKIPPED: address-space limits are swept on Linux")
        return 0
    tolb = os.path.abspath(arguments.tolb)
    workers = [int(w) for w in arguments.workers.split(",")]
    folder = arguments.keep or tempfile.mkdtemp(prefix="tolb-sweep-")
    os.makedirs(folder, exist_ok=True)
    try:
        if arguments.export:
            shutil.copyfile(arguments.export, os.path.join(folder, "a.qif"))
        else:
            write_export(os.path.join(folder, "a.qif"), arguments.records)
        options = arguments.options.split(",")
        runs = sweep(tolb, folder)
        if runs.run(1 << 20, 0, "csv+html", "null")[0] != 0:
            print("SKIPPED: the program does not run under a limit of 1 GiB "
                  "(a sanitizer's reservations)")
            return 0
        # From where the program gets past its loader to where every run of
        # the run alone ends well.
        low = arguments.low or least_limit(
            lambda kib: runs.run(kib, 0, "plain", "null")[0] != 127, 1024, 1 << 20, 16)
        high = arguments.high or max(
            least_limit(lambda kib: runs.run(kib, 0, option, "null")[0] == 0, low, 1 << 20, 16)
            for option in options)
        limits = list(range(low, high + 2 * arguments.step, arguments.step))
        print(f"limits {low} to {limits[-1]} KiB in steps of {arguments.step} KiB: "
              f"{len(limits)} limits, {len(limits) * len(options) * len(workers) * 2} runs",
              flush=True)
        keys = [(limit, w, option, stdin) for limit in limits for w in workers
                for option in options for stdin in ("null", "pipe")]
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            list(pool.map(lambda key: runs.run(*key), keys))
        return report(runs, limits, workers, options)
    finally:
        if not arguments.keep:
            shutil.rmtree(folder, ignore_errors=True)


def report(runs, limits, workers, options):
    faults = []
    stops = 0
    for option in options:
        before = None
        for limit in limits:
            alone = runs.run(limit, 0, option, "null")
            status, console, errors, files = alone
            if status not in (0, 1) or errors:
                faults.append(f"{option} at {limit} KiB: status {status}, {errors[-200:]!r}")
            if status == 1:
                stops += 1
                if not console.endswith(NO_MEMORY) and b"\r\nError: " not in console:
                    faults.append(f"{option} at {limit} KiB: {console[-200:]!r}")
            for w in workers:
                for stdin in ("null", "pipe"):
                    if (w, stdin) != (0, "null") and runs.run(limit, w, option, stdin) != alone:
                        got = runs.run(limit, w, option, stdin)
                        faults.append(f"{option} at {limit} KiB, {w} workers, stdin {stdin}: "
                                      f"status {got[0]} files {sizes(got[3])}, alone: status "
                                      f"{status} files {sizes(files)}")
            if before is not None:
                for name, was, now in zip(FILES, before, files):
                    if was is not None and (now is None or now[0] < was[0]):
                        faults.append(f"{option} at {limit} KiB: less {name} than at a "
                                      f"smaller limit ({now and now[0]} < {was[0]})")
            before = files
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults; {stops} of {len(limits) * len(options)} runs alone "
          "stopped for memory")
    if stops == 0:
        print("no limit stopped a run for memory")
        return 1
    return 1 if faults else 0


def sizes(files):
    return [f and f[0] for f in files]


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The road of one record as the code walks it: the source files one
payment record passes, from the read of its block to its detail line
copied into the report, measured on the trace build (-DTOLB_TRACE_CALLS=ON,
see cmake/call_trace.cmake).

Two runs of a made-up export, each with one payment record whose payee
holds a mark no other byte of the export holds:
  alone     a small export, TOLB_WORKERS=0;
  workers   an export of more than 16 blocks, the record inside a region in
            the middle of one, TOLB_WORKERS=N (run again while the run took
            that block apart itself rather than a worker).

The tracer keeps every function entry and exit and every read and write.
The road ends where the record's detail line reaches the report's buffer:
a first run finds that place in the buffer written out to the report, and
a second run, with the same addresses (setarch -R), has the tracer watch it;
the road starts at the last read of the mark before that. Alone, the road
is the one thread's calls in between, beginning with the frames that led to
the read from the innermost one the read and the line's store share: that
is the run's loop. With workers, it is the run's loop and its call that
asks for the block (the function the alone run asked with), the worker's
frames at the read and its calls after it up to its last call into the
input, the analysis or the report (the record's book written; the hand-over
of the block that follows is the pipeline's), then the run's calls from the
return of that ask to the line's store.

Each function counts with the file addr2line gives for its address
(`-f -i`, the outermost of the inlined frames there: the function itself,
wherever it is inlined); the standard library's and other files outside the
tree are left out. The road lists the files in the order they are first
entered. A return is a call from a file into one met earlier on the road
that the record has left, none of its functions still running below the
call (a file turned back to), counted once per pair of files, with the
number of calls; calls into the run's loop file are not counted, nor calls
back into a caller still at work (the block's loop handing each piece to
its own lambda, the builder handing a finished line to its caller's sink). A file none of whose
functions called into another file is a helper (a field's copy, a text put
into a line): a return to it is shown but is no turn back of the road.

A header and the .cc sharing its stem are one unit, as the folder graph
counts them (scripts/folder_graph.py): include/tolb/x.h with the one
src/<folder>/x.cc, src/<folder>/x.h with src/<folder>/x.cc; a platform
service's header with its POSIX file (include/tolb/large_block.h with
src/platform/posix/posix_large_block.cc). The road is
the road of units, each named by its .cc, its header a companion; a call
between the two is no step of the road.

  scripts/record_road.py --tolb BUILD_TRACE/src/tolb [--workers N] [--keep DIR]
"""

import argparse
import os
import platform
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import folder_graph  # noqa: E402

MARK = "ROADMARKQZ"
BLOCK = 128 * 1024
ENTER, EXIT, READ, WRITE, DATA_SIZE, WATCH = 1, 2, 3, 4, 6, 8
MARKED = 0x80000000
SLOT = struct.Struct("<QII")


# --- the exports ---------------------------------------------------------------

def record(date, amount, payee, number=None, memo=None, address=()):
    lines = [f"D{date}", f"T{amount}"]
    if number:
        lines.append(f"N{number}")
    lines.append(f"P{payee}")
    lines.extend(f"A{line}" for line in address)
    if memo:
        lines.append(f"M{memo}")
    lines.append("^")
    return "".join(line + "\r\n" for line in lines)


def payment():
    return record("11/ 9/92", "-42.75", f"{MARK} LIFE", number="E-PMT",
                  memo="POLICY 77-20413", address=("8192-007-3  10/31/92", "P.O. BOX 2210"))


def deposit(day):
    # Long memo lines, so that the export has its size in few lines.
    return record(f"11/{day:2d}/92", "10.00", "DEPOSIT", memo="X" * 94)


def small_export():
    return "!Type:Bank\r\n" + deposit(1) + payment() + deposit(12)


def large_export():
    """At least 16 blocks; the payment in the middle of block 9, well inside
    its region."""
    head = "!Type:Bank\r\n"
    parts = [head]
    size = len(head)
    day = 0
    while size < 9 * BLOCK + BLOCK // 2:
        text = deposit(day % 28 + 1)
        day += 1
        parts.append(text)
        size += len(text)
    parts.append(payment())
    while size < 18 * BLOCK:
        text = deposit(day % 28 + 1)
        day += 1
        parts.append(text)
        size += len(text)
    return "".join(parts)


# --- the trace -----------------------------------------------------------------

def run_traced(tolb, work, name, text, workers, watch=None):
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "export.qif"), "w", newline="", encoding="ascii") as f:
        f.write(text)
    trace = os.path.join(folder, "calls.trace")
    for old in (trace, os.path.join(folder, "road.rpt")):
        if os.path.exists(old):
            os.remove(old)
    env = dict(os.environ, TOLB_TRACE_FILE=trace, TOLB_TRACE_MARK=MARK,
               TOLB_WORKERS=str(workers), LC_ALL="C")
    # The same addresses run after run: the second run watches a place the
    # first one found.
    env["TOLB_TRACE_WATCH"] = str(watch or 0)
    result = subprocess.run(["setarch", platform.machine(), "-R", tolb, "export.qif", "road.rpt"], cwd=folder, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit(f"record_road: {tolb} ended with {result.returncode} on the {name} export")
    with open(os.path.join(folder, "road.rpt"), "rb") as f:
        report = f.read()
    if MARK.encode() not in report:
        raise SystemExit(f"record_road: the {name} report holds no line of the record")
    return trace, report


def traced_twice(tolb, work, name, text, workers):
    """The trace of a run that watched the place of the report's buffer where
    the record's detail line goes: a first run finds it in the buffer written
    out with it (the line's mark is the first in the report: the listing
    comes after the detail lines), the second watches it."""
    trace, report = run_traced(tolb, work, name, text, workers)
    events = data_events(read_trace(trace))
    writes = [e for e in events if e[2] == WRITE]
    report_fd = next((e[5] & ~MARKED for e in writes if e[5] & MARKED), None)
    at = report.index(MARK.encode())
    offset = 0
    place = None
    for _, _, _, where, size, fd in writes:
        if fd & ~MARKED != report_fd:
            continue
        if offset <= at < offset + size:
            place = where + at - offset
            break
        offset += size
    if place is None:
        raise SystemExit(f"record_road: the {name} report's writes do not hold the record's line")
    trace, _ = run_traced(tolb, work, name, text, workers, watch=place)
    return trace


def read_trace(path):
    with open(path, "rb") as f:
        data = f.read()
    slots = list(SLOT.iter_unpack(data))
    taken = slots[0][0]
    if taken > len(slots):
        raise SystemExit(f"record_road: the trace ran out of room ({taken} slots wanted); "
                         "raise TOLB_TRACE_SLOTS")
    return slots


class resolver:
    """Function addresses of the traced program to (file, function)."""

    def __init__(self, tolb, anchor_at_run):
        self.tolb = tolb
        symbols = subprocess.run(["nm", tolb], capture_output=True, text=True, check=True).stdout
        anchor = next(int(line.split()[0], 16) for line in symbols.splitlines()
                      if line.endswith(" tolb_trace_anchor"))
        self.offset = anchor_at_run - anchor
        self.known = {}

    def resolve(self, addresses):
        wanted = sorted({a for a in addresses if a not in self.known})
        if not wanted:
            return
        text = "\n".join(hex(a - self.offset) for a in wanted) + "\n"
        out = subprocess.run(["addr2line", "-a", "-f", "-i", "-C", "-e", self.tolb], input=text,
                             capture_output=True, text=True, check=True).stdout.splitlines()
        # Per address: its line, then (function, file:line) pairs from the
        # innermost inlined frame out; the last pair is the function itself.
        blocks = []
        for line in out:
            if line.startswith("0x") and (not blocks or len(blocks[-1]) % 2 == 0):
                blocks.append([])
            else:
                blocks[-1].append(line)
        for address, block in zip(wanted, blocks):
            function, place = block[-2], block[-1]
            self.known[address] = (source_file(place.rsplit(":", 1)[0]), function)

    def file_of(self, address):
        return self.known[address][0]

    def function_of(self, address):
        return self.known[address][1]


def source_file(path):
    """The file relative to the tree, or None for one outside it (the
    standard library, a file the build made)."""
    if not path or path.startswith("??"):
        return None
    full = os.path.normpath(path)
    root = os.path.normpath(ROOT) + os.sep
    if not full.startswith(root):
        return None
    rel = full[len(root):]
    if not rel.startswith(("src" + os.sep, "include" + os.sep)):
        return None
    return rel


# --- the replay ------------------------------------------------------------------

class frame:
    __slots__ = ("address", "file", "entered")

    def __init__(self, address, file, entered):
        self.address, self.file, self.entered = address, file, entered


class thread_calls:
    """One thread's entries: (seq, address, file, depth, caller file, the
    files of the functions still running below it)."""

    def __init__(self):
        self.stack = []
        self.entries = []
        self.snapshots = {}


def data_events(slots):
    events = []
    for seq in range(2, len(slots) - 1):
        value, thread, kind = slots[seq]
        if kind in (READ, WRITE, WATCH) and slots[seq + 1][2] == DATA_SIZE:
            size, fd = slots[seq + 1][0], slots[seq + 1][1]
            events.append((seq, thread, kind, value, size, fd))
    return events


def road_ends(events):
    """(start, end, reads): the read of the record's block, the store of its
    detail line into the report's buffer, and all the reads."""
    watched = [e for e in events if e[2] == WATCH]
    if not watched:
        raise SystemExit("record_road: the record's line was not seen going into the report")
    end = (watched[0][0], watched[0][1])
    reads = [e for e in events if e[2] == READ and e[5] & MARKED and e[0] < end[0]]
    if not reads:
        raise SystemExit("record_road: no read of the record's block was seen")
    start = (reads[-1][0], reads[-1][1])
    return start, end, [e for e in events if e[2] == READ]


def replay(slots, names, threads_wanted, snapshot_at):
    """The entries of the threads wanted, with their depth and caller, and
    the stacks at the sequence numbers asked for."""
    threads = {t: thread_calls() for t in threads_wanted}
    for seq in range(2, len(slots)):
        value, thread, kind = slots[seq]
        calls = threads.get(thread)
        if calls is None:
            continue
        if seq in snapshot_at:
            calls.snapshots[seq] = list(calls.stack)
        if kind == ENTER:
            file = names.file_of(value)
            if file is None:
                continue
            caller = calls.stack[-1].file if calls.stack else None
            active = frozenset(f.file for f in calls.stack)
            calls.entries.append((seq, value, file, len(calls.stack), caller, active))
            calls.stack.append(frame(value, file, seq))
        elif kind == EXIT:
            if names.file_of(value) is None:
                continue
            for i in range(len(calls.stack) - 1, -1, -1):
                if calls.stack[i].address == value:
                    del calls.stack[i:]
                    break
    return threads


def stack_visits(stack, first):
    """The frames of a stack from index `first` in, as visits."""
    visits = []
    for i in range(first, len(stack)):
        caller = stack[i - 1].file if i > first else None
        active = frozenset(f.file for f in stack[:i])
        visits.append((stack[i].file, caller, stack[i].address, active))
    return visits


def entry_visits(calls, after, through):
    return [(file, caller, address, active)
            for seq, address, file, _, caller, active in calls.entries
            if after < seq <= through]


LOWER = ("src/input", "src/analysis", "src/report")


def measure(tolb, trace, ask=None):
    """The road of one run: a dict with the visits, the loop file and the
    function the run asked for the block with."""
    slots = read_trace(trace)
    names = resolver(tolb, slots[1][0])
    names.resolve({v for v, _, k in slots[2:] if k in (ENTER, EXIT)})
    events = data_events(slots)
    (start, reader), (end, runner), reads = road_ends(events)
    threads = replay(slots, names, {reader, runner}, {start, end})
    run = threads[runner]
    end_stack = run.snapshots[end]
    if reader == runner:
        read_stack = run.snapshots[start]
        common = 0
        while (common < min(len(read_stack), len(end_stack))
               and read_stack[common].entered == end_stack[common].entered):
            common += 1
        loop = common - 1
        visits = stack_visits(read_stack, loop) + entry_visits(run, start, end)
        return {"visits": visits, "loop": read_stack[loop].file, "by_worker": False,
                "ask": read_stack[loop + 1].address if loop + 1 < len(read_stack) else None,
                "names": names}
    worker = threads[reader]
    loop = max(i for i, f in enumerate(end_stack) if f.entered < start)
    loop_frame = end_stack[loop]
    # The run's ask for the block: its last call of the alone run's asking
    # function from the loop before the copy; the road goes on from its return.
    asked = [e for e in run.entries
             if e[0] < end and e[3] == loop + 1 and e[1] == ask and e[0] > loop_frame.entered]
    if asked:
        ask_seq = asked[-1][0]
        later = [e[0] for e in run.entries if e[0] > ask_seq and e[3] <= loop + 1]
        resumed = later[0] - 1 if later else end
        first = [(loop_frame.file, None, loop_frame.address),
                 (names.file_of(asked[-1][1]), loop_frame.file, asked[-1][1])]
    else:
        resumed = end_stack[loop + 1].entered - 1 if loop + 1 < len(end_stack) else end
        first = [(loop_frame.file, None, loop_frame.address)]
    # The worker's part: from its read up to its last call below the run and
    # the platform before it reads again.
    next_read = min([e[0] for e in reads if e[1] == reader and e[0] > start] + [len(slots)])
    own = [e for e in worker.entries if start < e[0] < next_read]
    lower = [e[0] for e in own if folder_of(e[2]).startswith(LOWER)]
    cut = lower[-1] if lower else start
    read_stack = worker.snapshots[start]
    depth = min([e[3] for e in own if e[0] <= cut] + [len(read_stack)])
    anchor = max(depth - 1, 0)
    visits = (first + stack_visits(read_stack, anchor) + entry_visits(worker, start, cut)
              + entry_visits(run, resumed, end))
    return {"visits": visits, "loop": loop_frame.file, "by_worker": True, "ask": ask,
            "names": names}


_OWNERS = None
_UNITS = None


def units_of_tree(files):
    """{header: .cc} for each header that is one unit with a .cc."""
    sources = {}
    for rel in files:
        if rel.endswith(".cc"):
            sources.setdefault(os.path.basename(rel)[:-3], []).append(rel)
    units = {}
    for rel in files:
        if not rel.endswith(".h"):
            continue
        stem = os.path.basename(rel)[:-2]
        if rel.startswith("include" + os.sep):
            found = sources.get(stem, [])
            # A platform's service is its header with the POSIX file that
            # makes it (large_block.h with posix_large_block.cc), as the
            # trace build is a POSIX one.
            found = found or [f for f in sources.get("posix_" + stem, [])
                              if f.startswith(os.path.join("src", "platform") + os.sep)]
            if len(found) == 1:
                units[rel] = found[0]
        elif rel[:-2] + ".cc" in files:
            units[rel] = rel[:-2] + ".cc"
    return units


def unit_of(path):
    global _UNITS
    if _UNITS is None:
        _UNITS = units_of_tree(folder_graph.collect(ROOT)[0])
    return _UNITS.get(path, path)


def folder_of(path):
    global _OWNERS
    if _OWNERS is None:
        _OWNERS = folder_graph.collect(ROOT)[1]
    return folder_graph.folder_of(path, _OWNERS)


def in_units(visits, unit=None):
    """The visits with each file and caller put in its unit, and {unit:
    its files in the order entered}."""
    unit = unit or unit_of
    members, out = {}, []
    for visit in visits:
        file, caller, address = visit[:3]
        own = unit(file)
        files = members.setdefault(own, [])
        if file not in files:
            files.append(file)
        active = frozenset(unit(f) for f in visit[3]) if len(visit) > 3 else frozenset()
        out.append((own, unit(caller) if caller is not None else None, address, active))
    for own, files in members.items():
        # The unit's name first, its companions after it.
        if own in files:
            files.remove(own)
        files.insert(0, own)
    return out, members


def road_of(visits, loop):
    """(units in order, {(from, to): calls}, helpers) of the visits, their
    files already put in units. A helper is a unit none of whose functions
    called into another unit on the road: a return to it is a call to a leaf
    (a field's copy, a text put into a line), not the record turned back to
    a stage it has left. A call into a unit whose function is still running
    below the call (a loop handing each piece to its own lambda, a builder
    handing a finished line to its caller's sink) is that caller's work
    going on, not a return to a unit the record has left."""
    road, place, returns, calling = [], {}, {}, set()
    for visit in visits:
        file, caller = visit[0], visit[1]
        active = visit[3] if len(visit) > 3 else frozenset()
        if caller is not None and caller != file:
            calling.add(caller)
        if file not in place:
            place[file] = len(road)
            road.append(file)
        elif (caller is not None and file != caller and file != loop and file not in active
              and place[file] < place[caller]):
            returns[(caller, file)] = returns.get((caller, file), 0) + 1
    return road, returns, {file for file in road if file not in calling}


def first_functions(visits, names):
    """The first function entered in each file, without its parameters."""
    seen = {}
    for file, _, address, *_ in visits:
        name = names.function_of(address).replace("(anonymous namespace)", "{anonymous}")
        seen.setdefault(file, name.split("(")[0][:70])
    return seen


def measure_both(tolb, work, workers, tries=5):
    """{"alone": ..., "workers": ...}, each with its road and returns."""
    out = {}
    alone = measure(tolb, traced_twice(tolb, work, "alone", small_export(), 0))
    out["alone"] = alone
    text = large_export()
    for attempt in range(tries):
        result = measure(tolb, traced_twice(tolb, work, "workers", text, workers), alone["ask"])
        if result["by_worker"]:
            break
    out["workers"] = result
    for result in out.values():
        visits, result["members"] = in_units(result["visits"])
        result["first"] = first_functions(visits, result["names"])
        result["loop"] = unit_of(result["loop"])
        result["road"], result["returns"], result["helpers"] = road_of(visits, result["loop"])
    return out


def stage_returns(result):
    return {pair: calls for pair, calls in result["returns"].items()
            if pair[1] not in result["helpers"]}


def members_of(result, unit):
    return result.get("members", {}).get(unit, [unit])


def print_road(title, result, out=sys.stdout):
    stages = stage_returns(result)
    print(f"{title}: {len(result['road'])} units ({len(result['helpers'])} helpers), "
          f"{len(stages)} returns to a file left, {len(result['returns']) - len(stages)} "
          "more to helpers"
          + ("" if result["by_worker"] or title == "alone" else
             " (the run took the block apart itself: no worker did)"), file=out)
    for i, file in enumerate(result["road"], 1):
        folder = folder_of(file).replace("src/", "")
        note = ("  (the run's loop)" if file == result["loop"] else
                "  (helper)" if file in result["helpers"] else "")
        print(f"  {i:2d}  {file:40s} {folder:9s} {result['first'][file]}{note}", file=out)
        for companion in members_of(result, file)[1:]:
            print(f"        ({companion})", file=out)
    for (source, target), calls in sorted(result["returns"].items(),
                                          key=lambda item: result["road"].index(item[0][1])):
        kind = "return to a helper" if target in result["helpers"] else "return"
        print(f"  {kind}: {source} -> {target} ({calls} calls)", file=out)


# --- the road ARCHITECTURE.md tells ---------------------------------------------

def road_text(text, part=None):
    """The lines of "The road of one record", or of its part ("### part...")
    when asked for one."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("## The road of one record"))
    section = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        section.append(line)
    if part is None:
        return section
    begin = next((i for i, line in enumerate(section)
                  if line.startswith("### ") and line[4:].lower().startswith(part)), None)
    if begin is None:
        return section
    end = next((i for i in range(begin + 1, len(section)) if section[i].startswith("### ")),
               len(section))
    return section[begin + 1:end]


def stated_returns(text, part=None):
    """The turn-backs the document states ("turns back: `a` → `b`")."""
    stated = set()
    for line in road_text(text, part):
        if "turns back:" in line:
            names = line.split("turns back:", 1)[1].split("`")[1::2]
            if len(names) >= 2:
                stated.add((names[0], names[1]))
    return stated


def table_of_road(text, part=None):
    """The rows of the table under "The road of one record" (of its part
    "### part...", if it has one): per row, the files it names outside
    parentheses (the row's own) and inside them (its companions). A name
    without a folder is in the folder of the name before it in the row."""
    rows = []
    for line in road_text(text, part):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3 or not cells[0].isdigit():
            if rows and not line.startswith("|"):
                break
            continue
        own, companions, folder, depth, name = [], [], "", 0, None
        cell = cells[1]
        i = 0
        while i < len(cell):
            ch = cell[i]
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
            elif ch == "`":
                close = cell.index("`", i + 1)
                name = cell[i + 1:close]
                if "/" in name:
                    folder = os.path.dirname(name)
                else:
                    name = os.path.join(folder, name)
                (companions if depth > 0 else own).append(name)
                i = close
            i += 1
        rows.append((own, companions))
    return rows


def differences(result, rows, stated=()):
    """What the measured road and the table do not agree on, one line each;
    a turn-back the document states is none of them, but one it states and
    the record no longer makes is."""
    named = [f for own, companions in rows for f in own + companions]
    road = result["road"]
    unit = {f: u for u in road for f in members_of(result, u)}
    out = []
    for file in named:
        if file not in unit:
            out.append(f"the table names {file}, which the record does not pass")
    for file in unit:
        if file not in named:
            kind = "helper " if unit[file] in result["helpers"] else ""
            out.append(f"the record passes {kind}{file}, which the table does not name")
    placed = [(road.index(unit[f]), own[0]) for own, _ in rows for f in own[:1] if f in unit]
    for (before, first), (after, second) in zip(placed, placed[1:]):
        if after < before:
            out.append(f"the table has {first} before {second}; the record passes them the other "
                       "way round")
    turns = stage_returns(result)
    for (source, target), calls in turns.items():
        if (source, target) not in stated:
            out.append(f"the record turns back from {source} to {target} ({calls} calls)")
    for source, target in sorted(set(stated) - set(turns)):
        out.append(f"the document states a turn back from {source} to {target}, which the "
                   "record does not make")
    return out


def markdown_rows(result):
    """The road as rows of the document's table: a stage per row, its
    header and the helpers entered after it as its companions."""
    rows, current = [], None
    for unit in result["road"]:
        files = members_of(result, unit)
        if unit in result["helpers"] and current is not None:
            current[1].extend(files)
            continue
        current = (unit, files[1:], result["first"][unit].split("<")[0].split("::")[-1])
        rows.append(current)
    out = []
    for i, (unit, companions, first) in enumerate(rows, 1):
        inner = ", ".join(f"`{f}`" for f in companions)
        cell = f"`{unit}`" + (f" ({inner})" if inner else "")
        out.append(f"| {i} | {cell} | {folder_of(unit).replace('src/', '')} | `{first}` |")
    for (source, target) in stage_returns(result):
        out.append(f"- turns back: `{source}` → `{target}`")
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tolb", required=True, help="the program of the trace build")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--keep", help="keep the exports and traces in this folder")
    parser.add_argument("--table", action="store_true",
                        help="also print each road as rows of the table in ARCHITECTURE.md")
    args = parser.parse_args(argv)
    work = args.keep or tempfile.mkdtemp(prefix="record_road.")
    try:
        roads = measure_both(os.path.abspath(args.tolb), work, args.workers)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print_road("alone", roads["alone"])
    print_road(f"workers ({args.workers})", roads["workers"])
    if args.table:
        for title, result in roads.items():
            print(f"\n### {title}\n")
            print("\n".join(markdown_rows(result)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

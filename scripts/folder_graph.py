#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The folders of the sources and which use which, derived from the
#include lines: any circle among them, and any use outside the table of
uses allowed (ALLOWED below).

A header in include/tolb/ counts with the folder whose .cc file shares its
name (dates.h with src/analysis, as src/analysis/dates.cc defines it), or,
when no .cc shares its name, with the one folder whose headers it builds
on (record_lines.h with src/input, as it uses amount_text.h); any other
header there counts as include/, the shared declarations. A header a folder keeps to itself lives in the folder
(src/run/region_scan.h, included as "run/region_scan.h") and
counts with it. src/platform/posix and src/platform/win32 count as
src/platform.

Two more checks print what they find, and fail only with --strict:
  include style   a header is named from include/ ("tolb/x.h") or from src/
                  ("input/x.h", "platform/posix/x.h"), never beside the file
                  ("x.h", "../x.h") nor in angle brackets.
  header place    a folder's own header is not included from another
                  folder, and a header of include/tolb/ is used by two
                  folders or more (or by a shared header).
  #if             no conditional compilation (#if, #ifdef, #ifndef, #elif)
                  outside src/platform/ and the entry (src/run/main.cc,
                  src/run/program.cc), include guards excepted.

  scripts/folder_graph.py            prints the graph and the findings;
                                     exits 1 on a circle or a use not allowed
  scripts/folder_graph.py --files    also prints each edge's include lines
  scripts/folder_graph.py --strict   also exits 1 on any finding
  scripts/folder_graph.py --root=DIR the tree at DIR
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b\s*(\S*)')
DEFINE = re.compile(r'^\s*#\s*define\s+(\S+)')
DIRECTIVE = re.compile(r'^\s*#\s*(\w+)')

# Which folder may use which: the run uses every stage and the platform,
# the analysis the report and the platform, and the input, the report and
# the platform only the shared declarations.
ALLOWED = {
    "src/run": {"src/analysis", "src/input", "src/report", "src/platform", "include"},
    "src/analysis": {"src/report", "src/platform", "include"},
    "src/input": {"include"},
    "src/report": {"include"},
    "src/platform": {"include"},
    "include": set(),
}
# Where conditional compilation may choose between systems.
CONDITIONS_ALLOWED = ("src/platform/",)
ENTRY = ("src/run/main.cc", "src/run/program.cc")


def folder_of_source(path):
    parts = path.split(os.sep)
    if parts[0] == "include":
        return "include"
    if parts[:2] == ["src", "platform"]:
        return "src/platform"
    return "/".join(parts[:2])


def collect(root):
    """(files, owner): every source file with its includes, and the folder
    each shared header counts with."""
    files = {}
    for top in ("include", "src"):
        for base, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if not name.endswith((".h", ".cc")):
                    continue
                full = os.path.join(base, name)
                rel = os.path.relpath(full, root)
                with open(full, encoding="utf-8", errors="replace") as f:
                    files[rel] = INCLUDE.findall(f.read())
    owner = {}
    sources = {}
    for rel in files:
        if rel.endswith(".cc"):
            sources.setdefault(os.path.basename(rel)[:-3], []).append(rel)
    for rel in files:
        if rel.startswith("include" + os.sep) and rel.endswith(".h"):
            stem = os.path.basename(rel)[:-2]
            folders = {folder_of_source(s) for s in sources.get(stem, [])}
            owner[rel] = folders.pop() if len(folders) == 1 else "include"
    # A header with no .cc of its own that builds on the headers of one
    # folder alone (the line actions on amount_text.h) is that folder's.
    changed = True
    while changed:
        changed = False
        for rel, folder in owner.items():
            if folder != "include" or os.path.basename(rel)[:-2] in sources:
                continue
            used = {folder_of(t, owner) for t in
                    (resolve(i, rel, files) for i in files[rel]) if t is not None}
            used.discard("include")
            if len(used) == 1:
                owner[rel] = used.pop()
                changed = True
    return files, owner


def folder_of(rel, owner):
    return owner.get(rel) or folder_of_source(rel)


def resolve(included, including, files):
    """The file an include line names: under include/, a folder's own under
    src/ ("run/region_scan.h"), or beside the file."""
    for candidate in (os.path.join("include", included), os.path.join("src", included),
                      os.path.normpath(os.path.join(os.path.dirname(including), included))):
        if candidate in files:
            return candidate
    return None


def edges_of(root):
    files, owner = collect(root)
    edges = {}
    for rel, includes in files.items():
        here = folder_of(rel, owner)
        for included in includes:
            target = resolve(included, rel, files)
            if target is None:
                continue
            there = folder_of(target, owner)
            if there != here:
                edges.setdefault((here, there), []).append(f"{rel} -> {target}")
    return edges


def find_circle(edges):
    """One circle of folders as a list, or None."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def forbidden_edges(edges):
    return sorted(edge for edge in edges if edge[1] not in ALLOWED.get(edge[0], set()))


def source_lines(root):
    """(rel, numbered lines) of every .h and .cc under include/ and src/."""
    for top in ("include", "src"):
        for base, _, names in sorted(os.walk(os.path.join(root, top))):
            for name in sorted(names):
                if name.endswith((".h", ".cc")):
                    full = os.path.join(base, name)
                    with open(full, encoding="utf-8", errors="replace") as f:
                        yield os.path.relpath(full, root), f.read().splitlines()


def include_findings(root):
    """(style, place): the include lines that name a header otherwise than
    from include/ or src/, and the headers kept in the wrong place."""
    files, owner = collect(root)
    found = []
    place = []
    users = {}
    for rel, lines in source_lines(root):
        for number, line in enumerate(lines, 1):
            match = ANY_INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            target = resolve(name, rel, files)
            if bracket == "<":
                if os.path.join("include", name) in files or os.path.join("src", name) in files:
                    found.append(f'{rel}:{number}: <{name}> is the tree\'s own: "{name}"')
                continue
            if target is None:
                continue
            users.setdefault(target, set()).add(folder_of(rel, owner))
            wanted = os.path.relpath(target, target.split(os.sep)[0]).replace(os.sep, "/")
            if name != wanted:
                found.append(f'{rel}:{number}: "{name}" is named "{wanted}"')
            if target.startswith("src" + os.sep):
                here, there = folder_of(rel, owner), folder_of(target, owner)
                if here != there:
                    place.append(f"{rel}:{number}: {target} is kept by {there}, yet {here} uses it")
    # A header that a shared one includes is shared too.
    for target, folders in sorted(users.items()):
        if target.startswith("include" + os.sep) and len(folders) == 1 and "include" not in folders:
            place.append(f"{target}: used by {folders.pop()} alone")
    return found, place


def condition_findings(root):
    found = []
    for rel, lines in source_lines(root):
        if rel.replace(os.sep, "/").startswith(CONDITIONS_ALLOWED) or rel in ENTRY:
            continue
        directives = [(n, line) for n, line in enumerate(lines, 1) if DIRECTIVE.match(line)]
        guard = None
        if len(directives) >= 2:
            first, second = CONDITION.match(directives[0][1]), DEFINE.match(directives[1][1])
            if first and first.group(1) == "ifndef" and second and second.group(1) == first.group(2):
                guard = directives[0][0]
        for number, line in directives:
            if number != guard and CONDITION.match(line):
                found.append(f"{rel}:{number}: {line.strip()}")
    return found


def main(argv):
    root = ROOT
    show_files = "--files" in argv
    strict = "--strict" in argv
    for arg in argv:
        if arg.startswith("--root="):
            root = arg[len("--root="):]
    edges = edges_of(root)
    for (a, b) in sorted(edges):
        print(f"{a} -> {b}")
        if show_files:
            for line in edges[(a, b)]:
                print(f"    {line}")
    status = 0
    circle = find_circle(edges)
    if circle:
        print("circle: " + " -> ".join(circle))
        status = 1
    else:
        print("no circle")
    forbidden = forbidden_edges(edges)
    for a, b in forbidden:
        print(f"not allowed: {a} -> {b}")
        for line in edges[(a, b)]:
            print(f"    {line}")
    if forbidden:
        status = 1
    else:
        print("every use allowed")
    style, place = include_findings(root)
    for title, findings in (("include style", style), ("header place", place),
                            ("#if", condition_findings(root))):
        for finding in findings:
            print(f"{title}: {finding}")
        print(f"{title}: {len(findings)} found" + ("" if strict else " (fails only with --strict)"))
        if strict and findings:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

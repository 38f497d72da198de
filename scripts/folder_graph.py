#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The folders of the sources and which use which, derived from the
#include lines, and any circle among them.

A header in include/tolb/ counts with the folder whose .cc file shares its
name (dates.h with src/analysis, as src/analysis/dates.cc defines it); a
header there that no .cc shares its name with counts as include/, the
shared declarations. A header a folder keeps to itself lives in the folder
and counts with it. src/platform/posix and src/platform/win32 count as
src/platform.

  scripts/folder_graph.py            prints the graph, exits 1 on a circle
  scripts/folder_graph.py --files    also prints each edge's include lines
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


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
    return files, owner


def folder_of(rel, owner):
    return owner.get(rel) or folder_of_source(rel)


def resolve(included, including, files):
    """The file an include line names: under include/, a folder's own under
    src/ ("input/record_builder.h"), or beside the file."""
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


def main(argv):
    root = ROOT
    show_files = "--files" in argv
    for arg in argv:
        if arg.startswith("--root="):
            root = arg[len("--root="):]
    edges = edges_of(root)
    for (a, b) in sorted(edges):
        print(f"{a} -> {b}")
        if show_files:
            for line in edges[(a, b)]:
                print(f"    {line}")
    circle = find_circle(edges)
    if circle:
        print("circle: " + " -> ".join(circle))
        return 1
    print("no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How far the wide states reach: the functions that take the whole run's
state (a `run_state&` or `const run_state&` parameter) and those that take
the analysis's (`analysis_state&`), by folder, with where each is declared
and defined.

Text-based: comments are blanked, and each parameter list holding the type
is taken with the name before its opening parenthesis. A declaration and a
definition of one function (one name, the same parameter types)
count once, with the folder of its definition; a lambda counts as "(lambda)". src/platform/posix and
src/platform/win32 count as src/platform.

  scripts/state_reach.py                 prints the counts and the lists
  scripts/state_reach.py --check         also exits 1 when more than
                                         --most functions take run_state&
                                         or any outside src/run does
  scripts/state_reach.py --most=N        the bound of --check (15)
  scripts/state_reach.py --root=DIR      the tree at DIR
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ("src", "include")
STATES = ("run_state", "analysis_state")
RUN_FOLDER = "src/run"
NOT_FUNCTIONS = {"if", "while", "for", "switch", "return", "sizeof", "decltype", "alignof",
                 "static_cast", "reinterpret_cast", "const_cast", "noexcept"}
IDENTIFIER = re.compile(r"[A-Za-z_~][A-Za-z_0-9]*(?:::[A-Za-z_~][A-Za-z_0-9]*)*\s*$")


def blank_comments(text):
    """The text with its comments and string literals blanked, line ends
    and offsets kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def folder_of(rel):
    parts = rel.split("/")
    if parts[0] == "include":
        return "include"
    return "/".join(parts[:2])


def split_top(params):
    """The parameters of a list, split at its own commas."""
    depth = 0
    piece = []
    pieces = []
    for c in params:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            pieces.append("".join(piece))
            piece = []
        else:
            piece.append(c)
    pieces.append("".join(piece))
    return [p.strip() for p in pieces if p.strip()]


def parameter_type(param):
    param = param.split("=")[0].strip()
    param = re.sub(r"\s+", " ", param)
    typed = re.sub(r"\s*\b[A-Za-z_][A-Za-z_0-9]*$", "", param)
    # A lone word is a type without a name.
    if typed and not typed.endswith("::") and typed != "const":
        param = typed
    return re.sub(r"\s*([&*])\s*", r"\1", param)


def enclosing_list(text, at):
    """The parenthesis that opens the list holding offset `at`, and the one
    that closes it; None outside any."""
    depth = 0
    i = at
    while i >= 0:
        c = text[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                break
            depth -= 1
        elif c in ";{}" and depth == 0:
            return None
        i -= 1
    if i < 0:
        return None
    depth = 0
    j = i
    while j < len(text):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return i, j
        j += 1
    return None


def functions_taking(root, state):
    """{(folder, name, types): [(rel, line)]} of the functions whose
    parameters hold `state&`."""
    pattern = re.compile(r"\b" + state + r"\s*&(?!&)")
    found = {}
    for top in SOURCES:
        for base, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith((".h", ".cc", ".cpp", ".hpp")):
                    continue
                path = os.path.join(base, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = blank_comments(f.read())
                for match in pattern.finditer(text):
                    span = enclosing_list(text, match.start())
                    if span is None:
                        continue
                    opening, closing = span
                    before = text[:opening].rstrip()
                    if before.endswith("]"):
                        name = "(lambda)"
                    else:
                        named = IDENTIFIER.search(before)
                        if named is None:
                            continue
                        name = named.group(0).strip().split("::")[-1]
                        # A state's own constructors are not a reach of it.
                        if name in NOT_FUNCTIONS or name == state:
                            continue
                    after = text[closing + 1:closing + 200].lstrip()
                    # A call or an initialiser, not a parameter list: what follows
                    # a declaration is one of these.
                    if not re.match(r"(const\b|noexcept\b|override\b|->|[;{:]|=\s*(0|default|delete)"
                                    r"|__attribute__|\[\[)", after):
                        continue
                    params = text[opening + 1:closing]
                    if not any(pattern.search(p) for p in split_top(params)):
                        continue
                    types = ",".join(parameter_type(p) for p in split_top(params))
                    line = text.count("\n", 0, match.start()) + 1
                    found.setdefault((name, types), []).append((rel, line))
    # A function counts with the folder that defines it: a header of
    # include/ declares what a folder's .cc defines.
    return {(home_of(places), name, types): places for (name, types), places in found.items()}


def home_of(places):
    defined = [rel for rel, _ in places if not rel.endswith((".h", ".hpp"))]
    return folder_of((defined or [places[0][0]])[0])


def report(found, state):
    by_folder = {}
    for folder, _, _ in found:
        by_folder[folder] = by_folder.get(folder, 0) + 1
    total = len(found)
    counts = ", ".join(f"{folder} {count}" for folder, count in sorted(by_folder.items()))
    print(f"{state}&: {total} functions" + (f" ({counts})" if counts else ""))
    for (folder, name, types), places in sorted(found.items()):
        where = ", ".join(f"{rel}:{line}" for rel, line in places)
        print(f"  {folder}: {name}({types})  {where}")


def main(argv):
    root = ROOT
    check = False
    most = 15
    for arg in argv[1:]:
        if arg.startswith("--root="):
            root = arg.split("=", 1)[1]
        elif arg == "--check":
            check = True
        elif arg.startswith("--most="):
            most = int(arg.split("=", 1)[1])
        else:
            print(__doc__)
            return 2
    reach = {state: functions_taking(root, state) for state in STATES}
    for state in STATES:
        report(reach[state], state)
    run_wide = reach["run_state"]
    outside = sorted({folder for folder, _, _ in run_wide if folder != RUN_FOLDER})
    failed = False
    if len(run_wide) > most:
        print(f"too many: {len(run_wide)} functions take run_state&, at most {most} may")
        failed = True
    if outside:
        print("run_state& outside " + RUN_FOLDER + ": " + ", ".join(outside))
        failed = True
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

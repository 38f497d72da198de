# SPDX-License-Identifier: MIT
"""What the house's checks share in their tests: the tree's root, a small
tree of files planted in a folder, and the run of a check over a tree."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tool(name):
    return os.path.join(ROOT, "scripts", name)


def run_check(script, root, *flags):
    return subprocess.run([sys.executable, script, f"--root={root}", *flags],
                          capture_output=True, text=True)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The build guided by a profile (scripts/build_profiled) writes the same
# bytes as the build without one: reports, CSV files, pages and console
# text, alone and with workers, over made-up and roughened exports.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! c++ --version 2>/dev/null | grep -qi "gcc\|g++\|free software foundation"; then
  echo "the profiled build is GCC's: skipped"
  exit 0
fi
# The -O3 build of the stage before, or the release build when this stage
# runs alone.
reference=build/optimised/src/tolb
if [ ! -x "$reference" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  reference=build/release/src/tolb
fi
candidate=$(scripts/build_profiled build/profiled)
python3 bench/check_same_output.py --reference "$reference" \
  --candidate "$candidate" --csv --html --workers 0 --workers 3

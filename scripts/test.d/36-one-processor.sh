#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The end-to-end suite and the tests that compare runs with and without
# workers, on one processor: a thread that waited by spinning or polling
# would make them crawl there. Then the real program with workers forced
# onto that one processor must still give the report of a run alone.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v taskset >/dev/null || ! taskset -c 0 true 2>/dev/null; then
  echo "36-one-processor: taskset cannot pin to one processor here; the stage is SKIPPED"
  exit 0
fi
build=build/default
[ -x "$build/src/tolb" ] || cmake --workflow --preset default >/dev/null

# A test near its timeout shows as a failure: the bound is a tenth of the
# usual one.
taskset -c 0 ctest --test-dir "$build" --output-on-failure --timeout 60 \
  -R '^(e2e_|pipeline_workers\.|tolb_reliability_e2e|fuzz_replay)'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/gen_export.py --records 200000 --payees 5000 --output "$work/big.qif"
tolb=$(pwd)/$build/src/tolb
for workers in 0 3; do
  mkdir "$work/$workers"
  (cd "$work/$workers" && TOLB_WORKERS=$workers taskset -c 0 "$tolb" ../big.qif big.rpt \
    </dev/null >console.txt)
done
# The reports carry the same date unless the run crossed midnight.
cmp "$work/0/big.rpt" "$work/3/big.rpt"
cmp "$work/0/console.txt" "$work/3/console.txt"
echo "36-one-processor: the same results on one processor, with and without workers"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes a whole run for a bounded time (TOLB_FUZZ_SECONDS, 60 by default)
# when clang with libFuzzer is on the machine. The seeds are fuzz/corpus, the
# earlier findings in fuzz/regressions, and every export among the tests and
# examples; the fuzzer works on a copy, so the committed corpus stays as
# written. A finding fails the stage and is kept in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "30-fuzz: clang++ is not installed; the fuzz stage is SKIPPED"
  exit 0
fi

build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLB_FUZZ=ON \
  -DTOLB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tolb_fuzz -j4 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp fuzz/corpus/* fuzz/regressions/* "$work/corpus/"
# An export of the tests becomes a plain run: seven zero control bytes first.
n=0
while IFS= read -r -d '' export; do
  n=$((n + 1))
  { printf '\0\0\0\0\0\0\0'; cat "$export"; } >"$work/corpus/fixture_$n"
done < <(find tests examples -name '*.qif' -size -64k -print0 2>/dev/null)

findings="$build/findings"
mkdir -p "$findings"
seeds=$(ls "$work/corpus" | wc -l)
echo "30-fuzz: $seeds seeds ($n from the tests and examples), ${TOLB_FUZZ_SECONDS:-60} s"
status=0
"$build/fuzz/tolb_fuzz" -max_total_time="${TOLB_FUZZ_SECONDS:-60}" -timeout=10 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1 || status=$?
grep -E '^stat::|^Done ' "$work/log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "30-fuzz: FAILED: the finding is in $findings; fix it and add it to fuzz/regressions"
  exit 1
fi
echo "30-fuzz: corpus grew to $(ls "$work/corpus" | wc -l) inputs, no finding"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the release binary under valgrind's memcheck over the example export:
# any invalid access, use of uninitialised memory or leak fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v valgrind >/dev/null 2>&1; then
  echo "40-valgrind: valgrind is not installed; the memcheck stage is SKIPPED"
  exit 0
fi

build=build/valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tolb -j4 >/dev/null

export_file=examples/household.qif
if [ ! -f "$export_file" ]; then
  export_file=tests/reliability/data/small_household.qif
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$export_file" "$work/export.qif"
before=$(sha256sum "$work/export.qif")
run() {
  local name=$1
  shift
  echo "40-valgrind: $name"
  local status=0
  (cd "$work" && valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
    --show-leak-kinds=all -q "$OLDPWD/$build/src/tolb" "$@" >console.txt 2>valgrind.txt) ||
    status=$?
  # tolb itself writes nothing to standard error, so anything there is memcheck's.
  if [ "$status" -eq 99 ] || [ -s "$work/valgrind.txt" ]; then
    cat "$work/valgrind.txt"
    echo "40-valgrind: FAILED: memcheck found errors in $name"
    exit 1
  fi
}
# A normal run, one with both further outputs, and a run stopped by ESC in
# mid-scan (keys from standard input).
run "normal run over $export_file" export.qif report.rpt </dev/null
grep -q "Output ==> REPORT.RPT" "$work/console.txt"
run "run with the CSV file and the web page" --csv pay.csv --html page.html export.qif \
  both.rpt </dev/null
grep -q "Output ==> BOTH.RPT" "$work/console.txt"
run "run stopped by ESC" export.qif stopped.rpt < <(printf 'ab\033')
grep -q "Program terminated by user." "$work/console.txt"
[ "$before" = "$(sha256sum "$work/export.qif")" ]
echo "40-valgrind: memcheck clean"

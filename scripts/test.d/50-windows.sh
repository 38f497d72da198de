#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build, cross-compiled with MinGW-w64, and its tests under Wine:
# the unit tests and the end-to-end runs (the tmux runs and the POSIX fault
# runs excepted), then runs in a terminal under Wine. Then the reports and
# console texts of the Windows program are compared byte for byte with those
# of the native one.
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=("x86_64-w64-mingw32-g++-posix")
command -v wine >/dev/null || missing+=("wine")
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("/usr/src/googletest")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: Windows build and tests under Wine: missing ${missing[*]}" \
    "(scripts/ci_setup installs them)"
  exit 0
fi

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init
fi
# A server that stays up makes each Wine start take milliseconds instead of
# seconds; it is ended with the stage.
wineserver -p 2>/dev/null || true  # already up: fine
# The first Wine program starts Wine's own background services, which keep
# the output they inherit open; started here on /dev/null, they cannot hold
# a test's output pipe (ctest would wait on it to the timeout).
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

# Also packs the .zip, which 60-packages.sh checks.
cmake --workflow --preset windows

# The program under Wine in a terminal: Wine's console makes key events of
# the terminal's bytes and terminal output of the console calls.
if command -v tmux >/dev/null; then
  python3 tests/terminal/wine_console_runs.py build/win/tolb_under_emulator.sh
else
  echo "SKIPPED: tolb under Wine in a terminal: missing tmux"
fi

native=build/default/src/tolb
windows=build/win/tolb_under_emulator.sh
if [ ! -x "$native" ]; then
  echo "SKIPPED: native and Windows outputs compared: no native build at $native"
  exit 0
fi

# Every bundled export and every golden export, with the default report.
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
compared=0
for export in examples/*.qif tests/e2e/golden/*/export.qif; do
  [ -f "$export" ] || continue
  for side in native windows; do
    mkdir -p "$work/$side"
    rm -f "$work/$side/Tolb.rpt"
    cp "$export" "$work/$side/export.qif"
    program=$native
    [ "$side" = windows ] && program=$windows
    status=0
    (cd "$work/$side" && LC_ALL=C "$OLDPWD/$program" export.qif </dev/null >console.out) ||
      status=$?
    echo "$status" >"$work/$side/status"
  done
  for file in console.out Tolb.rpt status; do
    if ! cmp "$work/native/$file" "$work/windows/$file"; then
      echo "FAIL: $export: $file differs between the native and the Windows program"
      exit 1
    fi
  done
  compared=$((compared + 1))
done
echo "Windows and native programs agree byte for byte on $compared exports."

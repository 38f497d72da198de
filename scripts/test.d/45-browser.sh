#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the web pages of the example and of generated exports in headless
# Chromium (the DOM, screenshots 390 and 1280 pixels wide, a PDF) and checks
# each page against the text report of the same run. The browser is
# TOLB_CHROMIUM when set, else chromium (or chromium-browser) on PATH.
# TOLB_PAGE_SCREENSHOT=FILE also keeps a screenshot of the example's page
# there (doc/page.png is made so).
set -euo pipefail
cd "$(dirname "$0")/../.."

chromium=${TOLB_CHROMIUM:-}
if [ -z "$chromium" ]; then
  chromium=$(command -v chromium || command -v chromium-browser || true)
fi
if [ -z "$chromium" ] || ! [ -x "$(command -v "$chromium")" ]; then
  echo "45-browser: Chromium is not installed; the browser stage is SKIPPED"
  exit 0
fi

build=build/default
[ -x "$build/src/tolb" ] || cmake --workflow --preset default >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shot=()
if [ -n "${TOLB_PAGE_SCREENSHOT:-}" ]; then
  shot=(--screenshot "$TOLB_PAGE_SCREENSHOT")
fi
echo "45-browser: pages rendered by $("$chromium" --version 2>/dev/null || echo "$chromium")"
python3 tests/browser/check_pages.py "$build/src/tolb" "$chromium" "$work" "${shot[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the web pages of the example and of made-up exports in headless
# Chromium and checks them as a reader meets them: against the text report
# of the same run, without CSS, through the axe-core audit at three widths
# in light and dark, their charts' axes as placed, and printed on A4 and
# Letter. The browser is TOLB_CHROMIUM when set, else chromium (or
# chromium-browser) on PATH; playwright-core and axe-core come from
# tests/browser/node_modules (scripts/ci_setup installs them).
# TOLB_PAGE_SCREENSHOTS=DIR also keeps the example's page 390 and 1280
# pixels wide there (doc/page-390.png and doc/page-1280.png are made so).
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
chromium=$(command -v "$chromium")
for tool in node pdftotext; do
  if ! command -v "$tool" >/dev/null; then
    echo "45-browser: $tool is not installed; the browser stage is SKIPPED"
    exit 0
  fi
done
if ! [ -d tests/browser/node_modules/playwright-core ] ||
  ! [ -d tests/browser/node_modules/axe-core ]; then
  echo "45-browser: playwright-core and axe-core are not installed (scripts/ci_setup);" \
    "the browser stage is SKIPPED"
  exit 0
fi

build=build/default
[ -x "$build/src/tolb" ] || cmake --workflow --preset default >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots=()
if [ -n "${TOLB_PAGE_SCREENSHOTS:-}" ]; then
  shots=(--screenshots "$TOLB_PAGE_SCREENSHOTS")
fi
echo "45-browser: pages rendered by $("$chromium" --version 2>/dev/null || echo "$chromium")"
python3 tests/browser/check_pages.py "$build/src/tolb" "$chromium" "$work" "${shots[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages, made by the commands README gives: the .deb unpacked into a
# scratch root, its program run there and the package checked by lintian;
# the Windows .zip listed member by member, its texts checked for CR LF
# ends. Also the manual page against man's warnings, and the changelog
# against the version. Each check says so and is skipped when its tool is
# missing (scripts/ci_setup installs them all).
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "60-packages: FAILED: $*"
  exit 1
}
skip() {
  echo "60-packages: SKIPPED: $*"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(tolb VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# The package's changelog must speak of the version it is packed with.
head -n 1 packaging/changelog | grep -q "^tolb ($version) " ||
  fail "packaging/changelog has no entry for version $version at its top"

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l doc/tolb.1 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about doc/tolb.1: $warnings"
  echo "60-packages: doc/tolb.1 has no warnings"
else
  skip "the manual page's warnings: missing man"
fi

# --- .deb --------------------------------------------------------------------
# cpack finds the program's library dependencies with file and dpkg-shlibdeps.
missing=()
for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v $tool >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  skip "the .deb: missing ${missing[*]}"
else
  cmake --workflow --preset deb >"$work/deb.log" 2>&1 || {
    cat "$work/deb.log"
    fail "cmake --workflow --preset deb"
  }
  deb=build/release/tolb_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $deb"
  root=$work/root
  dpkg -x "$deb" "$root"
  [ -x "$root/usr/bin/tolb" ] || fail "the .deb lacks usr/bin/tolb"
  page=$root/usr/share/man/man1/tolb.1.gz
  gzip -t "$page" 2>/dev/null || fail "the .deb lacks the gzipped page usr/share/man/man1/tolb.1.gz"
  gzip -dc "$page" | cmp -s - doc/tolb.1 || fail "the .deb's manual page is not doc/tolb.1"
  for doc in copyright changelog.gz; do
    [ -f "$root/usr/share/doc/tolb/$doc" ] || fail "the .deb lacks usr/share/doc/tolb/$doc"
  done
  # The unpacked program works as packed (stripped, its notes removed).
  mkdir "$work/run"
  cp examples/household.qif "$work/run/"
  (cd "$work/run" && "$root/usr/bin/tolb" household.qif </dev/null >console.txt) ||
    fail "the packaged tolb failed on the example export"
  grep -q "Output ==> Tolb.rpt" "$work/run/console.txt" || fail "the packaged tolb wrote no report"
  echo "60-packages: $deb unpacks with usr/bin/tolb, which runs, and the gzipped page"
  if command -v lintian >/dev/null; then
    # Only the tags count: as root, lintian also warns that it runs as root.
    status=0
    tags=$(lintian -I --pedantic "$deb" 2>"$work/lintian.err") || status=$?
    [ -z "$tags" ] || fail "lintian -I --pedantic $deb:"$'\n'"$tags"
    [ "$status" -eq 0 ] || fail "lintian ended with status $status: $(cat "$work/lintian.err")"
    echo "60-packages: lintian -I --pedantic has nothing to say about the .deb"
  else
    skip "lintian on the .deb: missing lintian"
  fi
fi

# --- Windows .zip ------------------------------------------------------------
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=("x86_64-w64-mingw32-g++-posix")
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("/usr/src/googletest")
command -v unzip >/dev/null || missing+=("unzip")
command -v groff >/dev/null || missing+=("groff")
if [ ${#missing[@]} -gt 0 ]; then
  skip "the Windows .zip: missing ${missing[*]}"
  exit 0
fi
{ cmake --preset windows && cmake --build --preset windows && cpack --preset windows; } \
  >"$work/zip.log" 2>&1 || {
  cat "$work/zip.log"
  fail "the Windows .zip could not be made"
}
top=tolb-$version-windows-x86_64
zip=build/win/$top.zip
[ -f "$zip" ] || fail "no $zip"
unzip -Z1 "$zip" | sort >"$work/listing"
printf '%s\n' "$top/LICENSE.txt" "$top/MANUAL.txt" "$top/README.txt" "$top/examples/" \
  "$top/examples/household.qif" "$top/tolb.exe" | sort >"$work/wanted"
diff -u "$work/wanted" "$work/listing" || fail "$zip holds other members than these"
unzip -q "$zip" -d "$work/zip"
unpacked=$work/zip/$top
for text in LICENSE.txt MANUAL.txt README.txt; do
  [ -s "$unpacked/$text" ] || fail "$text in the .zip is empty"
  ! grep -qv $'\r$' "$unpacked/$text" || fail "$text in the .zip has lines without CR LF"
done
# The manual rendered as text a Windows editor shows: no escape sequences,
# no overstriking, and the page's own sections.
! grep -q $'[\b\033]' "$unpacked/MANUAL.txt" || fail "MANUAL.txt holds control characters"
grep -q '^EXPORT' "$unpacked/MANUAL.txt" || fail "MANUAL.txt lacks the page's EXPORT section"
cmp -s "$unpacked/examples/household.qif" examples/household.qif ||
  fail "the .zip's example export differs from examples/household.qif"
[ "$(head -c 2 "$unpacked/tolb.exe")" = MZ ] || fail "tolb.exe in the .zip is no Windows program"
echo "60-packages: $zip holds:"
sed 's/^/  /' "$work/listing"
echo "60-packages: the packages are as they should be"

#!/usr/bin/env bash
# check-package.sh PACKAGE.deb: unpacks the package into a temporary folder
# and checks that what it installs works from there: both programs load the
# library from the package itself through their run path, torvexa-cli lists,
# tests and extracts a real archive, the desktop entry, the metainfo and the
# manual pages pass their validators, the copyright file holds the licence of
# LICENSE in Debian's machine-readable format, and the bash completion offers
# what torvexa-cli takes.
set -euo pipefail
deb=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
testdata="$root/../shared/testdata"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
fail() { echo "package check failed: $*" >&2; exit 1; }

for file in usr/bin/torvexa usr/bin/torvexa-cli usr/lib/torvexa/UnAceV2.Dll \
  usr/share/applications/org.torvexa.Torvexa.desktop \
  usr/share/icons/hicolor/scalable/apps/torvexa.svg \
  usr/share/man/man1/torvexa-cli.1.gz usr/share/man/man1/torvexa.1.gz \
  usr/share/metainfo/org.torvexa.Torvexa.metainfo.xml \
  usr/share/doc/torvexa/copyright usr/share/bash-completion/completions/torvexa-cli; do
  [[ -f "$unpacked/$file" ]] || fail "$file is missing"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no dependency on Qt 6 Widgets"
dpkg-deb -f "$deb" Depends | grep -q libqt6svg6 || fail "no dependency on Qt 6 SVG"

# The library must come from the unpacked package, not from a build folder
# or an installed copy.
# (The loader names it through the run path, usr/bin/../lib/torvexa.)
library="$unpacked/usr/bin/../lib/torvexa/UnAceV2.Dll"
loads_own_library() {
  grep -qF "calling init: $library" "$1" || fail "$2 did not load $library"
}
env -u LD_LIBRARY_PATH LD_DEBUG=files "$unpacked/usr/bin/torvexa-cli" info /dev/null \
  >/dev/null 2>"$unpacked/cli.debug" || true
loads_own_library "$unpacked/cli.debug" torvexa-cli
# The window stays open: it is ended once it has loaded the library, or
# after twenty seconds.
env -u LD_LIBRARY_PATH LD_DEBUG=files QT_QPA_PLATFORM=offscreen \
  "$unpacked/usr/bin/torvexa" >/dev/null 2>"$unpacked/gui.debug" &
window=$!
for _ in $(seq 100); do
  grep -qF "calling init: $library" "$unpacked/gui.debug" && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.2
done
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
loads_own_library "$unpacked/gui.debug" torvexa

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$unpacked/usr/share/applications/org.torvexa.Torvexa.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.torvexa.Torvexa.metainfo.xml"
fi
if command -v groff >/dev/null; then
  for page in torvexa-cli.1 torvexa.1; do
    warnings=$(zcat "$unpacked/usr/share/man/man1/$page.gz" | groff -man -ww -z -Tutf8 2>&1)
    [[ -z "$warnings" ]] || fail "$page: $warnings"
  done
fi

# The copyright file: the format's header, one paragraph for every file, and
# the licence paragraph, whose text (continuation lines, "." for an empty one)
# is LICENSE's text below its copyright line.
copyright="$unpacked/usr/share/doc/torvexa/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")
[[ -n "$holder" ]] || fail "LICENSE has no copyright line"
paragraph() { awk -v RS= -v n="$1" 'NR == n' "$copyright"; }
[[ "$(paragraph 1 | head -n 1)" == \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "the copyright file does not start with the format's Format field"
[[ "$(paragraph 2)" == "$(printf 'Files: *\nCopyright: %s\nLicense: MIT' "$holder")" ]] ||
  fail "the copyright file's Files paragraph is not: every file, $holder, MIT"
[[ "$(paragraph 3 | head -n 1)" == "License: MIT" ]] ||
  fail "the copyright file has no MIT licence paragraph"
[[ "$(paragraph 3 | tail -n +2 | sed 's/^ //; s/^\.$//')" == \
  "$(sed '1,/^Copyright (c) /d' "$root/LICENSE" | sed '1{/^$/d}')" ]] ||
  fail "the copyright file's licence text is not the one in LICENSE"
grep -q '<project_license>MIT</project_license>' \
  "$unpacked/usr/share/metainfo/org.torvexa.Torvexa.metainfo.xml" ||
  fail "the metainfo does not name the MIT licence"

bash "$root/tests/package/check-completion.sh" \
  "$unpacked/usr/share/bash-completion/completions/torvexa-cli" "$unpacked/usr/bin/torvexa-cli"

archive="$testdata/winace-stored-nested2.ace"
if [[ ! -f "$archive" ]]; then
  echo "package check: SKIPPED the run on a real archive: $testdata is missing"
  exit 0
fi
cli="$unpacked/usr/bin/torvexa-cli"
"$cli" list "$archive" | grep -q 'derp/b00/ace.txt' || fail "list does not name the member"
"$cli" test "$archive" </dev/null >/dev/null || fail "test of a sound archive failed"
"$cli" extract -q -d "$unpacked/out" "$archive" </dev/null || fail "extract failed"
[[ "$(cat "$unpacked/out/derp/b00/ace.txt")" == "wow .ace" ]] || fail "extracted bytes differ"
echo "package check: passed ($(basename "$deb"))"

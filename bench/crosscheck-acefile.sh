#!/usr/bin/env bash
# Cross-checks the archive writer against an independent reader: writes the
# sample catalogue, then has acefile test and extract every archive and
# compares what it extracted, and the comments it read, with what was written.
#
#   bash bench/crosscheck-acefile.sh [BUILD_DIR]   (default: build-writer)
#
# Not part of CI: acefile is only on developer machines. Skips when absent.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-writer}"
acefile="${ACEFILE:-/work/tools-ref/acefile.py}"

if [[ ! -f "$acefile" ]]; then
    echo "crosscheck: acefile not found at $acefile; skipped"
    exit 0
fi
samples="$build/bin/acesamples"
[[ -x "$samples" ]] || samples="$build/acesamples"
if [[ ! -x "$samples" ]]; then
    echo "crosscheck: no acesamples in $build (build the target acesamples first)" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$samples" "$work/samples" || exit 1

failed=0
count=0
for archive in "$work"/samples/*.ace; do
    name="$(basename "$archive" .ace)"
    count=$((count + 1))
    # The encrypted samples' password (acesamples::kSamplePassword); the
    # others ignore it.
    if ! python3 "$acefile" -t -p sample "$archive" > "$work/test.log" 2>&1; then
        echo "FAIL test    $name"
        tail -3 "$work/test.log" | sed 's/^/    /'
        failed=$((failed + 1))
        continue
    fi
    out="$work/out/$name"
    mkdir -p "$out"
    if ! python3 "$acefile" -x -p sample -d "$out" "$archive" > "$work/x.log" 2>&1; then
        echo "FAIL extract $name"
        tail -3 "$work/x.log" | sed 's/^/    /'
        failed=$((failed + 1))
        continue
    fi
    if ! diff -r "$out" "$work/samples/$name.expected" > "$work/diff.log" 2>&1; then
        echo "FAIL content $name"
        head -5 "$work/diff.log" | sed 's/^/    /'
        failed=$((failed + 1))
        continue
    fi
    if [[ -d "$work/samples/$name.comments" ]] &&
        ! python3 - "$acefile" "$archive" "$work/samples/$name.comments" <<'PY'
import importlib.util, os, sys
found = importlib.util.spec_from_file_location("acefile", sys.argv[1])
acefile = importlib.util.module_from_spec(found)
found.loader.exec_module(acefile)
folder = sys.argv[3]
def expected(key):
    path = os.path.join(folder, key)
    return open(path, encoding="utf-8").read() if os.path.exists(path) else ""
with acefile.open(sys.argv[2]) as archive:
    wrong = [] if archive.comment == expected("main") else ["main"]
    for index, member in enumerate(archive.getmembers()):
        if member.comment != expected(str(index)):
            wrong.append(member.filename)
if wrong:
    print("    comments differ: " + ", ".join(wrong))
sys.exit(1 if wrong else 0)
PY
    then
        echo "FAIL comment $name"
        failed=$((failed + 1))
        continue
    fi
    echo "ok           $name"
done
echo "crosscheck: $((count - failed)) of $count archives read back intact by acefile"
[[ $failed -eq 0 ]]

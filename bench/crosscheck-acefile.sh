#!/usr/bin/env bash
# Cross-checks the archive writer against acefile, an independent reader of
# the format (a Python package, used for this check only): writes the sample
# catalogue and has acefile test and extract every archive, comparing what it
# extracted, and the comments it read, with what was written; then has it
# test every archive the codec tests decode.
#
#   bash bench/crosscheck-acefile.sh [BUILD_DIR]   (default: build-writer)
#
# ACEFILE names acefile.py; without it the installed module is used. Not part
# of the test command. Without acefile it fails: a check that was asked for
# and could not run must not look like one that passed.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-writer}"

if [[ -n "${ACEFILE:-}" ]]; then
    [[ -f "$ACEFILE" ]] || { echo "crosscheck: ACEFILE=$ACEFILE does not exist" >&2; exit 2; }
    acefile=(python3 "$ACEFILE")
elif python3 -c 'import acefile' 2>/dev/null; then
    acefile=(python3 -m acefile)
else
    echo "crosscheck: acefile not found: install the Python package acefile, or set" \
        "ACEFILE to its acefile.py" >&2
    exit 2
fi
samples="$build/bin/acesamples"
codec_tests="$build/bin/codec_tests"
for tool in "$samples" "$codec_tests"; do
    if [[ ! -x "$tool" ]]; then
        echo "crosscheck: no $(basename "$tool") in $build/bin (build it first)" >&2
        exit 2
    fi
done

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
    if ! "${acefile[@]}" -t -p sample "$archive" > "$work/test.log" 2>&1; then
        echo "FAIL test    $name"
        tail -3 "$work/test.log" | sed 's/^/    /'
        failed=$((failed + 1))
        continue
    fi
    out="$work/out/$name"
    mkdir -p "$out"
    if ! "${acefile[@]}" -x -p sample -d "$out" "$archive" > "$work/x.log" 2>&1; then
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
        ! python3 - "${ACEFILE:-}" "$archive" "$work/samples/$name.comments" <<'PY'
import importlib, importlib.util, os, sys
if sys.argv[1]:
    found = importlib.util.spec_from_file_location("acefile", sys.argv[1])
    acefile = importlib.util.module_from_spec(found)
    found.loader.exec_module(acefile)
else:
    acefile = importlib.import_module("acefile")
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

# The archives the codec tests decode, written out as they run.
mkdir -p "$work/codec"
TORVEXA_CODEC_ARCHIVES="$work/codec" "$codec_tests" > "$work/codec.log" 2>&1 ||
    { cat "$work/codec.log"; exit 1; }
for archive in "$work"/codec/*.ace; do
    count=$((count + 1))
    if "${acefile[@]}" -t "$archive" > "$work/test.log" 2>&1; then
        echo "ok           $(basename "$archive")"
    else
        echo "FAIL test    $(basename "$archive")"
        tail -3 "$work/test.log" | sed 's/^/    /'
        failed=$((failed + 1))
    fi
done

echo "crosscheck: $((count - failed)) of $count archives read back intact by acefile"
[[ $failed -eq 0 ]]

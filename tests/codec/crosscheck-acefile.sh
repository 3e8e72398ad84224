#!/bin/bash
# Writes out the archives the codec tests decode and has an independent ACE
# reader test each one. Not part of the test suite: run it by hand with the
# test binary and, optionally, the reader's script.
#   tests/codec/crosscheck-acefile.sh build-dir/bin/codec_tests [acefile.py]
set -u
tests=${1:?usage: $0 path/to/codec_tests [acefile.py]}
reader=${2:-/work/tools-ref/acefile.py}
if [ ! -f "$reader" ]; then
    echo "skipped: no reader at $reader"
    exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
TORVEXA_CODEC_ARCHIVES=$dir "$tests" > "$dir/tests.log" 2>&1 || { cat "$dir/tests.log"; exit 1; }
failed=0
for archive in "$dir"/*.ace; do
    if python3 "$reader" -t "$archive" > "$dir/out.log" 2>&1; then
        echo "ok      $(basename "$archive")"
    else
        echo "FAILED  $(basename "$archive")"
        tail -3 "$dir/out.log"
        failed=1
    fi
done
exit $failed

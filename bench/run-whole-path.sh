#!/usr/bin/env bash
# Builds the whole-path benchmark optimised in the benchmark's build folder
# and measures extraction to disk against gzip -dc | tar -x and cp -r, on the
# fixed corpus of bench/corpus.list and on many small files.
#
#   bash bench/run-whole-path.sh [BUILD_DIR] [SMALL_FILES]
#
# BUILD_DIR defaults to build-bench; the files go to BUILD_DIR/whole-path
# (about 2 GiB of disk while it runs). SMALL_FILES defaults to 100000.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
bash "$root/bench/build.sh" "$build" bench_whole_path
"$build/bin/bench_whole_path" "$root/bench/corpus.list" "$build/whole-path" ${2:+"$2"}

#!/usr/bin/env bash
# Builds the benchmark optimised, without sanitizers, in its own build folder
# and runs it on the fixed corpus of bench/corpus.list (256 MiB).
#
#   bash bench/run-bench.sh [BUILD_DIR] [decoding]
#
# BUILD_DIR defaults to build-bench; the corpus copy and the archives go to
# BUILD_DIR/bench-work (about 1 GiB of disk while it runs). "decoding"
# measures only the rows of LZ77 decoding to memory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_BENCH=ON \
    -DTORVEXA_TESTS=OFF -DTORVEXA_GUI=OFF > "$build/configure.log" ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j6 --target bench_ace
"$build/bin/bench_ace" "$root/bench/corpus.list" "$build/bench-work" ${2:+"$2"}

#!/usr/bin/env bash
# Builds the benchmark optimised, without sanitizers, in its own build folder
# and runs it on the fixed corpus of bench/corpus.list (256 MiB).
#
#   bash bench/run-bench.sh [BUILD_DIR] [decoding|onecore|decryption]
#
# BUILD_DIR defaults to build-bench; the corpus copy and the archives go to
# BUILD_DIR/bench-work (about 1 GiB of disk while it runs). "decoding"
# measures only the rows of LZ77 decoding to memory, "onecore" only those
# comparing decoders on one core by CPU time, "decryption" only what
# deciphering adds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute, since the library takes a relative destination from the archive's folder.
build="$(realpath -m "${1:-$root/build-bench}")"
bash "$root/bench/build.sh" "$build" bench_ace
"$build/bin/bench_ace" "$root/bench/corpus.list" "$build/bench-work" ${2:+"$2"}

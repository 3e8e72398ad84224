#!/usr/bin/env bash
# Configures an optimised build without sanitizers or tests in BUILD_DIR and
# builds one of the benchmarks.
#
#   bash bench/build.sh BUILD_DIR TARGET
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: build.sh BUILD_DIR TARGET}"
# The references the decoding rows measure against.
bash "$root/scripts/install-deps.sh" run zlib1g-dev libdeflate-dev
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_BENCH=ON \
    -DTORVEXA_TESTS=OFF -DTORVEXA_GUI=OFF > "$build/configure.log" ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j6 --target "${2:?usage: build.sh BUILD_DIR TARGET}"

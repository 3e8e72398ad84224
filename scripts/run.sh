#!/usr/bin/env bash
# Builds the program and its library, then starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_GUI=ON -DTORVEXA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvexa UnAceV2
exec "$build/bin/torvexa"

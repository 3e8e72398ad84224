#!/usr/bin/env bash
# Builds the window, torvexa-cli and their library into build/bin, then
# starts the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_GUI=ON -DTORVEXA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvexa torvexa-cli UnAceV2
exec "$build/bin/torvexa"

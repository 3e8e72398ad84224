#!/usr/bin/env bash
# Builds the programs and the library for installing, and makes the Debian
# package from them: prints the package's path. The build folder is
# build-package, or the one given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
build="${1:-$root/build-package}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_GUI=ON -DTORVEXA_TESTS=OFF \
  -DTORVEXA_SANITIZE=OFF -DTORVEXA_TSAN=OFF >/dev/null
cmake --build "$build" -j"${TORVEXA_JOBS:-$(nproc)}" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/torvexa_*.deb

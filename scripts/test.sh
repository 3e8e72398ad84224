#!/usr/bin/env bash
# Builds and runs every test: the sanitized build with the GUI, the 32-bit
# build of the binding and the library, the library's and torvexa-cli's tests
# (which run the library's workers) under ThreadSanitizer, the Debian package
# unpacked and run, and a short fuzzing run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" test
# TORVEXA_JOBS caps the parallel jobs on a shared machine.
jobs=${TORVEXA_JOBS:-$(nproc)}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

echo "== sanitized build"
san="$root/build-test"
cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=Debug -DTORVEXA_WERROR=ON -DTORVEXA_SANITIZE=ON >/dev/null
cmake --build "$san" -j"$jobs"
ctest --test-dir "$san" --output-on-failure -j"$jobs" --timeout 600

echo "== 32-bit build"
b32="$root/build-test32"
cmake -S "$root" -B "$b32" -DCMAKE_BUILD_TYPE=Debug -DTORVEXA_WERROR=ON -DTORVEXA_GUI=OFF \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 >/dev/null
cmake --build "$b32" -j"$jobs"
ctest --test-dir "$b32" --output-on-failure -j"$jobs" --timeout 600

echo "== thread-sanitized build of the library and torvexa-cli"
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DTORVEXA_WERROR=ON -DTORVEXA_GUI=OFF \
  -DTORVEXA_TSAN=ON >/dev/null
cmake --build "$tsan" -j"$jobs"
# Without address randomisation: some kernels place mappings where the
# ThreadSanitizer runtime cannot work. Allocations that fail return null, as
# they do outside it: the library makes do with fewer threads when the
# tests limit its address space.
tsan_options=halt_on_error=1:allocator_may_return_null=1
TSAN_OPTIONS=$tsan_options setarch "$(uname -m)" -R \
  ctest --test-dir "$tsan" --output-on-failure -j"$jobs" --timeout 600 -L '^(library|cli)$'

echo "== Debian package, unpacked and run"
deb=$(bash "$root/scripts/package.sh" "$root/build-package" | tail -n 1)
bash "$root/tests/package/check-package.sh" "$deb"

echo "== fuzzing"
bash "$root/fuzz/run-fuzz.sh" "$root/build-fuzz"
echo "All tests passed."

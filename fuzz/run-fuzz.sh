#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder, writes the
# seed corpora and fuzzes each target in turn for SECONDS (default 30, two
# minutes for all four). Exits nonzero on any crash, leak, hang or
# sanitizer report. New inputs collect in BUILD_DIR/fuzz-corpus/TARGET and
# are used again by the next run; findings go to BUILD_DIR/fuzz-artifacts.
#
#   bash fuzz/run-fuzz.sh BUILD_DIR [SECONDS [TARGET...]] [-- LIBFUZZER_FLAGS...]
#
# TARGETs: archive (files, all entry points), headers, decoder, decipher;
# default all. Flags after -- go to every target and win over the
# script's own, e.g. -fork=4 or -max_len=65536.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS [TARGET...]] [-- LIBFUZZER_FLAGS...]}"
shift
seconds=30
if [[ $# -gt 0 && "$1" != "--" ]]; then seconds="$1"; shift; fi
targets=()
while [[ $# -gt 0 && "$1" != "--" ]]; do targets+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
extra=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(archive headers decoder decipher)
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTORVEXA_GUI=OFF -DTORVEXA_TESTS=OFF -DTORVEXA_FUZZ=ON > "$build/configure.log" ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"${TORVEXA_JOBS:-$(nproc)}" --target fuzz_seeds "${targets[@]/#/fuzz_}"

seeds="$build/fuzz-seeds"
artifacts="$build/fuzz-artifacts"
rm -rf "$seeds"
mkdir -p "$artifacts"
"$build/bin/fuzz_seeds" "$seeds"

for target in "${targets[@]}"; do
  case "$target" in
    archive) seed="$seeds/archive"; options=(-dict="$root/fuzz/archive.dict") ;;
    # The in-memory targets stay fast (thousands of inputs a second) on
    # short inputs; longer seeds are cut.
    headers) seed="$seeds/archive"; options=(-dict="$root/fuzz/archive.dict" -max_len=2048) ;;
    decoder | decipher) seed="$seeds/$target"; options=(-max_len=2048) ;;
    *) echo "run-fuzz.sh: no target $target" >&2; exit 2 ;;
  esac
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds}s"
  # New inputs go to the corpus folder; the seeds stay as they were made.
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "${options[@]}" "${extra[@]}" \
      "$corpus" "$seed"
done

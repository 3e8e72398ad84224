#!/usr/bin/env bash
# The whole-path benchmark: extraction to disk against tar (of a gzip, a
# zstd and a plain tar archive of the same entries) and cp -r, 100,000 small
# files against the same three tars (with system calls per member), and the
# real window against the library alone. Sides take turns within every run;
# medians and spreads of wall time, CPU time, peak memory and ratios.
#
#   bash bench/whole-path/run.sh [--scale PERCENT] [--runs N] [--rows 1,2,3] [--keep] [BUILD_DIR]
#
# --scale shrinks every corpus (100: 1 GiB, 100,000 and 20,000 small files,
# 300 large files). The build goes to BUILD_DIR (default build-bench-whole),
# the corpora and archives to BUILD_DIR/whole-path-work (about 5 GiB at
# full size), removed at the end unless --keep, with which a later run of
# the same scale reuses them.
set -Eeuo pipefail
trap 'echo "run.sh: failed at line $LINENO" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/whole-path/corpus.sh
source "$here/corpus.sh"

scale=100 runs=3 rows=1,2,3 keep=0 build=$root/build-bench-whole
while [[ $# -gt 0 ]]; do
  case $1 in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) sed -n '8,14p' "$0" >&2; exit 2 ;;
    *) build=$(realpath -m "$1"); shift ;;
  esac
done
((scale >= 1 && scale <= 100)) || { echo "--scale takes 1 to 100" >&2; exit 2; }

# What the benchmark needs beyond the build's own packages, installed only
# when missing.
bash "$root/scripts/install-deps.sh" run zlib1g-dev libdeflate-dev strace gzip zstd tar coreutils \
  findutils xvfb xauth "${corpus_packages[@]}"

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVEXA_BENCH=ON -DTORVEXA_GUI=ON \
  -DTORVEXA_TESTS=OFF -DTORVEXA_SANITIZE=OFF -DTORVEXA_TSAN=OFF > "$build/configure.log" ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j4 --target UnAceV2 acewrite whole_pair whole_library whole_window \
  > "$build/build.log" || { tail -40 "$build/build.log"; exit 1; }
bin=$build/bin

# The window needs a display: a private Xvfb unless one is given.
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [[ $keep -eq 0 && -n ${work:-} ]]; then rm -rf "$work"; fi
}
trap cleanup EXIT
start_display() {
  [[ -n ${DISPLAY:-} ]] && return
  local number_file=$build/xvfb.display
  rm -f "$number_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$number_file" 2> "$build/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $number_file ]] && break; sleep 0.1; done
  [[ -s $number_file ]] || { echo "Xvfb did not start" >&2; cat "$build/xvfb.log" >&2; exit 1; }
  DISPLAY=:$(cat "$number_file")
  export DISPLAY
}
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$build/xdg-runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

# Inputs are made once per scale; a kept work folder of another scale goes.
work=$build/whole-path-work
[[ -f $work/scale && $(cat "$work/scale") == "$scale" ]] || rm -rf "$work"
mkdir -p "$work"
echo "$scale" > "$work/scale"
dest=$work/dest

make_ace() {  # ARCHIVE DIR: every entry of DIR, under its own name
  [[ -f $1 ]] && return
  (cd "$2" && entries=(*) && "$bin/acewrite" -d 22 "$1.part" "${entries[@]}" > /dev/null) &&
    mv "$1.part" "$1"
}
make_tar() {  # ARCHIVE DIR: the same entries in a plain tar
  [[ -f $1 ]] && return
  (cd "$2" && entries=(*) && tar --sort=name -cf "$1.part" "${entries[@]}") && mv "$1.part" "$1"
}
make_tars() {  # BASE DIR: BASE.tar, and BASE.tar.gz and BASE.tar.zst of it at their default levels
  make_tar "$1.tar" "$2"
  [[ -f $1.tar.gz ]] || { gzip -c < "$1.tar" > "$1.tar.gz.part" && mv "$1.tar.gz.part" "$1.tar.gz"; }
  [[ -f $1.tar.zst ]] || { zstd -q -T0 -c < "$1.tar" > "$1.tar.zst.part" && mv "$1.tar.zst.part" "$1.tar.zst"; }
}
sizes() { echo "tar $(stat -c %s "$1.tar"), tar.gz $(stat -c %s "$1.tar.gz"), tar.zst $(stat -c %s "$1.tar.zst") bytes"; }
tar_x() { echo "tar -xf - --no-same-owner -C '$dest'"; }
# The references of BASE's tars, as whole_pair sides.
tar_sides() {
  printf '%s\n' "gzip|tar=gzip -dc '$1.tar.gz' | $(tar_x)" "zstd|tar=zstd -dc '$1.tar.zst' | $(tar_x)" \
    "tar=tar -xf '$1.tar' --no-same-owner -C '$dest'"
}
pair() { "$bin/whole_pair" -n "$runs" -s "rm -rf '$dest' && mkdir '$dest' && sync -f '$work'" "$@"; }

small_size=2684  # 100,000 of them are 256 MiB
small_folders=$scale  # of 1000 files each
window_folders=$(((20 * scale + 99) / 100))
large_count=$(((300 * scale + 99) / 100))
large_size=$((1 << 20))

make_generated() {
  [[ -d $work/small ]] && return
  rm -rf "$work/small.part" "$work/large"
  corpus_blob "$work/blob" $(((large_count * large_size > small_folders * 1000 * small_size) ?
    large_count * large_size : small_folders * 1000 * small_size))
  corpus_small_files "$work/small.part" "$small_folders" "$small_size" "$work/blob"
  corpus_large_files "$work/large" "$large_count" "$large_size" "$work/blob"
  rm "$work/blob"
  mv "$work/small.part" "$work/small"
}

echo "Whole-path benchmark, tree $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%F %T UTC')"
echo "Machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r); scale $scale%, $runs runs"
echo "Corpus packages: $(corpus_versions)"

if [[ ,$rows, == *,1,* ]]; then
  bytes=$(((1 << 30) * scale / 100))
  if [[ ! -f $work/real.list ]]; then
    corpus_real_files "$work/real" "$bytes" "$work/real.list.part"
    mv "$work/real.list.part" "$work/real.list"
  fi
  make_ace "$work/real.ace" "$work/real"
  make_tars "$work/real" "$work/real"
  echo
  echo "## Row 1: extraction to disk of real files (archive $(stat -c %s "$work/real.ace") bytes, $(sizes "$work/real"))"
  corpus_summary "$work/real.list"
  mapfile -t references < <(tar_sides "$work/real")
  pair -c "diff -r '$work/real' '$dest'" \
    "ours=$bin/whole_library '$work/real.ace' '$dest'" \
    "${references[@]}" \
    "cp -r=cp -r '$work/real/.' '$dest/'"
fi

if [[ ,$rows, == *,2,* || ,$rows, == *,3,* ]]; then make_generated; fi

if [[ ,$rows, == *,2,* ]]; then
  make_ace "$work/small.ace" "$work/small"
  make_tars "$work/small" "$work/small"
  members=$((small_folders * 1000))
  echo
  echo "## Row 2: $members files of $small_size bytes in $small_folders folders of 1000 (archive $(stat -c %s "$work/small.ace") bytes, $(sizes "$work/small"))"
  mapfile -t references < <(tar_sides "$work/small")
  pair -c "diff -r '$work/small' '$dest'" \
    "ours=$bin/whole_library '$work/small.ace' '$dest'" \
    "${references[@]}"
  # System calls, counted once outside the timed runs.
  for side in ours tar; do
    rm -rf "$dest" && mkdir "$dest"
    if [[ $side == ours ]]; then
      strace -f -c -S calls -o "$work/$side.strace" "$bin/whole_library" "$work/small.ace" "$dest"
    else
      gzip -dc "$work/small.tar.gz" |
        strace -f -c -S calls -o "$work/$side.strace" tar -xf - --no-same-owner -C "$dest"
    fi
    awk -v side="$side" -v n="$members" '
      $NF == "total" { printf "  system calls, %s: %d, %.2f per file;", side, $4, $4 / n }
      NR > 2 && $NF != "total" && $1 !~ /^-/ && shown++ < 8 { top = top " " $NF " " $4 }
      END { print " most:" top }' "$work/$side.strace"
  done
  rm -rf "$dest"
fi

if [[ ,$rows, == *,3,* ]]; then
  start_display
  # The window's small files are the first folders of row 2's.
  mkdir -p "$work/window-small"
  for ((d = 0; d < window_folders; d++)); do
    name=$(printf 'd%02d' "$d")
    [[ -e $work/window-small/$name ]] || ln -s "../small/$name" "$work/window-small/$name"
  done
  # The program's fixed cost: start, show the window, one file, end.
  mkdir -p "$work/window-one"
  [[ -e $work/window-one/d00 ]] || { mkdir "$work/window-one/d00" && cp "$work/small/d00/f00000" "$work/window-one/d00/"; }
  make_ace "$work/window-small.ace" "$work/window-small"
  make_ace "$work/window-large.ace" "$work/large"
  make_ace "$work/window-one.ace" "$work/window-one"
  for what in small large one; do
    case $what in
      small) title="$((window_folders * 1000)) files of $small_size bytes" source_dir=$work/window-small ;;
      large) title="$large_count files of $large_size bytes" source_dir=$work/large ;;
      one) title="one file of $small_size bytes: the fixed cost of either process" source_dir=$work/window-one ;;
    esac
    echo
    echo "## Row 3 ($what): the window vs the library alone, $title"
    pair -c "diff -r '$source_dir' '$dest'" \
      "library=$bin/whole_library '$work/window-$what.ace' '$dest'" \
      "window=$bin/whole_window '$work/window-$what.ace' '$dest'"
  done
fi

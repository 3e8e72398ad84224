#!/usr/bin/env bash
# The whole-path benchmark: whole processes timed against each other, the
# sides taking turns within every run; medians and spreads of wall time, CPU
# time, peak memory and ratios, each ratio beside the floor its row must
# reach (met or MISSED). The rows:
#   1  1 GiB of real files to disk vs tar (of a gzip, a zstd and a plain tar
#      of the same entries) and cp -r
#   2  100,000 small files vs the same three tars, with system calls per file
#   3  the real window vs the library alone
#   4  a tree of ~300 MiB of libraries and headers, non-solid, vs the tars and cp -r
#   5  the same tree as a solid archive vs cp -r
#   6  the tree's members over 1 MiB: the workers vs in line, idle and with
#      every CPU busy
#   7  rows 1, 2, 4, 5 and 6 on two CPUs vs in line (one CPU)
#   8  one CPU: row 1 vs zstd -dc | tar -x on the same CPU
# The CPUs are those the script may run on (start it under taskset to choose
# them): "in line" and "one CPU" are the first of them, "two CPUs" the first two.
#
#   bash bench/whole-path/run.sh [--scale PERCENT] [--runs N] [--rows 1,2,...] [--keep]
#                                [--prepare] [--work DIR] [--old BIN_DIR] [BUILD_DIR]
#
# --scale shrinks every corpus (100: 1 GiB, 100,000 and 20,000 small files,
# 300 files of 1 MiB, 300 MiB of tree). The build goes to BUILD_DIR (default
# build-bench-whole), the extractions to BUILD_DIR/whole-path-dest, the
# corpora and archives to BUILD_DIR/whole-path-work/scale-PERCENT (about
# 6 GiB at full size), removed at the end unless --keep, with which a later
# run reuses them. --work DIR takes them from DIR/scale-PERCENT instead (made
# there when missing, and kept): one prepared corpus for several builds.
# --prepare builds and makes the corpora and archives of the rows, keeps
# them and times nothing: do that outside a measuring lock. --old BIN_DIR
# puts the whole_library of another build (its bin folder, with the library
# beside it) next to each of our sides in rows 1, 2 and 4 to 8, on the same
# CPUs: before and after a change in one run.
set -Eeuo pipefail
trap 'echo "run.sh: failed at line $LINENO" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/whole-path/corpus.sh
source "$here/corpus.sh"

scale=100 runs=3 rows=1,2,3,4,5,6,7,8 keep=0 prepare=0 work_root='' old='' build=$root/build-bench-whole
while [[ $# -gt 0 ]]; do
  case $1 in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --prepare) prepare=1 keep=1; shift ;;
    --work) work_root=$(realpath -m "$2") keep=1; shift 2 ;;
    --old) old=$(realpath -m "$2"); shift 2 ;;
    -*) sed -n '19,34p' "$0" >&2; exit 2 ;;
    *) build=$(realpath -m "$1"); shift ;;
  esac
done
((scale >= 1 && scale <= 100)) || { echo "--scale takes 1 to 100" >&2; exit 2; }
[[ -z $old || -x $old/whole_library ]] || { echo "--old: no whole_library in $old" >&2; exit 2; }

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

# The CPUs this run may use, in order: "in line" and "one CPU" take the
# first, "two CPUs" the first two, the default sides all of them.
mapfile -t cpus < <(awk '$1 == "Cpus_allowed_list:" {
    n = split($2, ranges, ",")
    for (i = 1; i <= n; i++) {
      split(ranges[i], r, "-")
      for (c = r[1]; c <= (r[2] == "" ? r[1] : r[2]); c++) print c
    }
  }' /proc/self/status)
all_cpus=$(IFS=,; echo "${cpus[*]}")
one_cpu=${cpus[0]}
two_cpus=${cpus[0]},${cpus[1]:-}

# Every CPU of the run kept busy by a spinning process of its own.
busy_pids=()
start_busy() {
  local cpu
  for cpu in "${cpus[@]}"; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}

# The window needs a display: a private Xvfb unless one is given.
xvfb_pid=
cleanup() {
  stop_busy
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

# Inputs are made once per scale and only read by the timed runs.
work=${work_root:-$build/whole-path-work}/scale-$scale
mkdir -p "$work"
dest=$build/whole-path-dest

row() { [[ ,$rows, == *,$1,* ]]; }

# A fixed date for the archives (they are dated with it and no member later),
# so that the same files make the same archives.
archive_date=1735689600  # 2025-01-01
make_ace() {  # ARCHIVE DIR [ACEWRITE OPTIONS]: every entry of DIR, under its own name
  local archive=$1 dir=$2
  shift 2
  [[ -f $archive ]] && return
  (cd "$dir" && entries=(*) &&
    SOURCE_DATE_EPOCH=$archive_date "$bin/acewrite" -d 22 "$@" "$archive.part" "${entries[@]}" > /dev/null) &&
    mv "$archive.part" "$archive"
}
archive_info() { echo "$(stat -c %s "$1") bytes, sha256 $(sha256sum < "$1" | cut -c1-16)"; }
make_tar() {  # ARCHIVE DIR: the same entries in a plain tar
  [[ -f $1 ]] && return
  (cd "$2" && entries=(*) &&
    tar --sort=name --mtime=@"$archive_date" --clamp-mtime -cf "$1.part" "${entries[@]}") &&
    mv "$1.part" "$1"
}
make_tars() {  # BASE DIR: BASE.tar, and BASE.tar.gz and BASE.tar.zst of it at their default levels
  make_tar "$1.tar" "$2"
  [[ -f $1.tar.gz ]] || { gzip -n -c < "$1.tar" > "$1.tar.gz.part" && mv "$1.tar.gz.part" "$1.tar.gz"; }
  [[ -f $1.tar.zst ]] || { zstd -q -T0 -c < "$1.tar" > "$1.tar.zst.part" && mv "$1.tar.zst.part" "$1.tar.zst"; }
}
sizes() { echo "tar $(stat -c %s "$1.tar"), tar.gz $(stat -c %s "$1.tar.gz"), tar.zst $(stat -c %s "$1.tar.zst") bytes"; }
tar_x() { echo "tar -xf - --no-same-owner -C '$dest'"; }
# The references of BASE's tars, as whole_pair sides.
tar_sides() {
  printf '%s\n' "gzip|tar=gzip -dc '$1.tar.gz' | $(tar_x)" "zstd|tar=zstd -dc '$1.tar.zst' | $(tar_x)" \
    "tar=tar -xf '$1.tar' --no-same-owner -C '$dest'"
}
# The side NAME: the library extracting ARCHIVE on CPUS, and with --old the
# old build's beside it as "old NAME". Every side of ours goes through
# taskset, so that each pays the same.
ours() {  # NAME CPUS ARCHIVE
  echo "$1=taskset -c $2 '$bin/whole_library' '$3' '$dest'"
  [[ -z $old ]] || echo "old $1=taskset -c $2 '$old/whole_library' '$3' '$dest'"
}
# Each row's targets are gathered under its heading's label ("Row 6 (idle)")
# and printed again together at the end.
targets=$build/whole-path-targets
: > "$targets"
heading() {
  row_label=${1%%:*}
  echo
  echo "## $1"
}
pair() {
  "$bin/whole_pair" -n "$runs" -s "rm -rf '$dest' && mkdir '$dest' && sync -f '$dest'" "$@" |
    tee "$build/whole-path-pair"
  awk -v row="$row_label" '/; floor >=|^  peak memory/ { sub(/^ +/, ""); print row ": " $0 }' \
    "$build/whole-path-pair" >> "$targets"
}

small_size=2684  # 100,000 of them are 256 MiB
small_folders=$scale  # of 1000 files each
window_folders=$(((20 * scale + 99) / 100))
large_count=$(((300 * scale + 99) / 100))
large_size=$((1 << 20))

# Files picked from the packages into DIR, with their list in DIR.list.
make_picked() {  # PICK DIR BYTES
  [[ -f $2.list ]] && return
  rm -rf "$2"
  corpus_files "$1" "$2" "$3" "$2.list.part"
  mv "$2.list.part" "$2.list"
}
make_real() {
  make_picked all "$work/real" $(((1 << 30) * scale / 100))
  make_ace "$work/real.ace" "$work/real"
  make_tars "$work/real" "$work/real"
}
make_generated() {
  if [[ ! -d $work/small ]]; then
    rm -rf "$work/small.part" "$work/large"
    corpus_blob "$work/blob" $(((large_count * large_size > small_folders * 1000 * small_size) ?
      large_count * large_size : small_folders * 1000 * small_size))
    corpus_small_files "$work/small.part" "$small_folders" "$small_size" "$work/blob"
    corpus_large_files "$work/large" "$large_count" "$large_size" "$work/blob"
    rm "$work/blob"
    mv "$work/small.part" "$work/small"
  fi
  make_ace "$work/small.ace" "$work/small"
  make_tars "$work/small" "$work/small"
}
make_window() {
  # The window's small files are the first folders of row 2's, linked
  # (hard links: the writer leaves symbolic ones out).
  mkdir -p "$work/window-small"
  for ((d = 0; d < window_folders; d++)); do
    name=$(printf 'd%02d' "$d")
    [[ -e $work/window-small/$name ]] || cp -al "$work/small/$name" "$work/window-small/$name"
  done
  # The program's fixed cost: start, show the window, one file, end.
  mkdir -p "$work/window-one"
  [[ -e $work/window-one/d00 ]] || { mkdir "$work/window-one/d00" && cp "$work/small/d00/f00000" "$work/window-one/d00/"; }
  make_ace "$work/window-small.ace" "$work/window-small"
  make_ace "$work/window-large.ace" "$work/large"
  make_ace "$work/window-one.ace" "$work/window-one"
}
# The tree, non-solid and solid, and its members over 1 MiB on their own,
# copied from it (none at the smallest scales: then tree-large.list is empty).
make_tree() {
  make_picked tree "$work/tree" $(((300 << 20) * scale / 100))
  make_ace "$work/tree.ace" "$work/tree"
  make_ace "$work/tree-solid.ace" "$work/tree" -s
  make_tars "$work/tree" "$work/tree"
  if [[ ! -f $work/tree-large.list ]]; then
    rm -rf "$work/tree-large"
    awk -F'\t' '$1 > 1048576' "$work/tree.list" > "$work/tree-large.list.part"
    corpus_copy "$work/tree-large.list.part" "$work/tree-large" "$work/tree"
    mv "$work/tree-large.list.part" "$work/tree-large.list"
  fi
  if [[ -s $work/tree-large.list ]]; then make_ace "$work/tree-large.ace" "$work/tree-large"; fi
}

if row 1 || row 7 || row 8; then make_real; fi
if row 2 || row 3 || row 7; then make_generated; fi
if row 3; then make_window; fi
if row 4 || row 5 || row 6 || row 7; then make_tree; fi
if ((prepare)); then
  echo "Prepared rows $rows at scale $scale% in $work"
  exit 0
fi

echo "Whole-path benchmark, tree $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'), $(date -u '+%F %T UTC')"
[[ -z $old ]] || echo "Beside ours, as \"old\": $old/whole_library"
echo "Machine: $(getconf _NPROCESSORS_ONLN) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r); scale $scale%, $runs runs"
echo "CPUs of this run: $all_cpus (${#cpus[@]}); in line and one CPU: $one_cpu; two CPUs: $two_cpus"
echo "Corpus packages: $(corpus_versions)"
echo "Peak memory bounds: < 64 MiB on the machine's cores, < 32 MiB on two CPUs or one"
if ((${#cpus[@]} < 2)) && { row 6 || row 7; }; then
  echo "Rows 6 and 7 need two CPUs or more; this run has one." >&2
  exit 2
fi

if row 1; then
  heading "Row 1: extraction to disk of real files (real.ace $(archive_info "$work/real.ace"), $(sizes "$work/real"))"
  corpus_summary "$work/real.list"
  mapfile -t references < <(tar_sides "$work/real")
  mapfile -t mine < <(ours ours "$all_cpus" "$work/real.ace")
  pair -c "diff -r '$work/real' '$dest'" -f 'cp -r=1.2' -m ours=64 \
    "${mine[@]}" \
    "${references[@]}" \
    "cp -r=cp -r '$work/real/.' '$dest/'"
fi

if row 2; then
  members=$((small_folders * 1000))
  heading "Row 2: $members files of $small_size bytes in $small_folders folders of 1000 (small.ace $(archive_info "$work/small.ace"), $(sizes "$work/small"))"
  mapfile -t references < <(tar_sides "$work/small")
  mapfile -t mine < <(ours ours "$all_cpus" "$work/small.ace")
  pair -c "diff -r '$work/small' '$dest'" -f 'gzip|tar=1.5' -m ours=64 \
    "${mine[@]}" \
    "${references[@]}"
  # System calls, counted once outside the timed runs.
  for side in ours tar; do
    rm -rf "$dest" && mkdir "$dest"
    if [[ $side == ours ]]; then
      strace -f -c -S calls -o "$build/$side.strace" "$bin/whole_library" "$work/small.ace" "$dest"
    else
      gzip -dc "$work/small.tar.gz" |
        strace -f -c -S calls -o "$build/$side.strace" tar -xf - --no-same-owner -C "$dest"
    fi
    awk -v side="$side" -v n="$members" '
      $NF == "total" { printf "  system calls, %s: %d, %.2f per file;", side, $4, $4 / n }
      NR > 2 && $NF != "total" && $1 !~ /^-/ && shown++ < 8 { top = top " " $NF " " $4 }
      END { print " most:" top }' "$build/$side.strace"
  done
  rm -rf "$dest"
fi

if row 3; then
  start_display
  for what in small large one; do
    case $what in
      small) title="$((window_folders * 1000)) files of $small_size bytes" source_dir=$work/window-small ;;
      large) title="$large_count files of $large_size bytes" source_dir=$work/large ;;
      one) title="one file of $small_size bytes: the fixed cost of either process" source_dir=$work/window-one ;;
    esac
    heading "Row 3 ($what): the window vs the library alone, $title"
    pair -c "diff -r '$source_dir' '$dest'" \
      "library=$bin/whole_library '$work/window-$what.ace' '$dest'" \
      "window=$bin/whole_window '$work/window-$what.ace' '$dest'"
  done
fi

if row 4; then
  heading "Row 4: a tree of libraries and headers, non-solid (tree.ace $(archive_info "$work/tree.ace"), $(sizes "$work/tree"))"
  corpus_summary "$work/tree.list"
  mapfile -t references < <(tar_sides "$work/tree")
  mapfile -t mine < <(ours ours "$all_cpus" "$work/tree.ace")
  pair -c "diff -r '$work/tree' '$dest'" -f 'cp -r=1.0' -m ours=64 \
    "${mine[@]}" \
    "${references[@]}" \
    "cp -r=cp -r '$work/tree/.' '$dest/'"
fi

if row 5; then
  heading "Row 5: the same tree, solid (tree-solid.ace $(archive_info "$work/tree-solid.ace"))"
  mapfile -t mine < <(ours ours "$all_cpus" "$work/tree-solid.ace")
  pair -c "diff -r '$work/tree' '$dest'" -f 'cp -r=0.5' -m ours=64 \
    "${mine[@]}" \
    "cp -r=cp -r '$work/tree/.' '$dest/'"
fi

no_large() {
  [[ -s $work/tree-large.list ]] && return 1
  echo "  (the tree has no member over 1 MiB at scale $scale%)"
}

if row 6; then
  for load in idle busy; do
    if [[ $load == idle ]]; then
      heading "Row 6 (idle): the tree's members over 1 MiB, the workers on CPUs $all_cpus vs in line on CPU $one_cpu (tree-large.ace $(archive_info "$work/tree-large.ace"))"
      corpus_summary "$work/tree-large.list"
    else
      heading "Row 6 (busy): the same, every CPU of the run kept busy by a spinning process"
      start_busy
    fi
    no_large && break
    mapfile -t mine < <(ours workers "$all_cpus" "$work/tree-large.ace"
      ours "in line" "$one_cpu" "$work/tree-large.ace")
    pair -c "diff -r '$work/tree-large' '$dest'" -f 'in line=1.0' -m workers=64 -m 'in line=32' \
      "${mine[@]}"
    stop_busy
  done
fi

if row 7; then
  for what in real small tree tree-solid tree-large; do
    case $what in
      real) title="row 1, real files" source_dir=$work/real ;;
      small) title="row 2, small files" source_dir=$work/small ;;
      tree) title="row 4, the tree" source_dir=$work/tree ;;
      tree-solid) title="row 5, the solid tree" source_dir=$work/tree ;;
      tree-large) title="row 6, members over 1 MiB" source_dir=$work/tree-large ;;
    esac
    heading "Row 7 ($what): $title, on CPUs $two_cpus vs in line on CPU $one_cpu"
    [[ $what == tree-large ]] && no_large && continue
    mapfile -t mine < <(ours "2 CPUs" "$two_cpus" "$work/$what.ace"
      ours "in line" "$one_cpu" "$work/$what.ace")
    pair -c "diff -r '$source_dir' '$dest'" -f 'in line=1.0' -m '2 CPUs=32' -m 'in line=32' \
      "${mine[@]}"
  done
fi

if row 8; then
  heading "Row 8: one CPU ($one_cpu), real files: ours vs zstd -dc | tar -x on the same CPU"
  mapfile -t mine < <(ours ours "$one_cpu" "$work/real.ace")
  pair -c "diff -r '$work/real' '$dest'" -f 'zstd|tar=1.0' -m ours=32 \
    "${mine[@]}" \
    "zstd|tar=taskset -c $one_cpu sh -c \"zstd -dc '$work/real.tar.zst' | $(tar_x)\""
fi

if [[ -s $targets ]]; then
  heading "Targets: every row's, as above (load $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
  cat "$targets"
fi

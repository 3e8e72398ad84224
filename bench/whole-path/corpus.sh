# shellcheck shell=bash
# The whole-path benchmark's fixed corpus; sourced by run.sh.
#
# The files are those of a pinned list of Debian packages (headers, scripts,
# libraries, compilers, fonts, icons, translations), taken in a fixed
# pseudo-random order so that a smaller corpus is a sample of the whole. The
# same packages at the same versions give the same bytes; the summary that
# each run prints (versions, count, bytes, digest of the list) shows whether
# two runs measured the same corpus.

corpus_packages=(
  gcc-12 cpp-12 g++-12 libstdc++-12-dev libgcc-12-dev libc6-dev linux-libc-dev
  qt6-base-dev libqt6core6 libqt6gui6 libqt6widgets6 cmake cmake-data
  libclang-common-14-dev libclang-rt-14-dev llvm-14-dev googletest fonts-dejavu-core
  perl-modules-5.36 libperl5.36 libpython3.11-stdlib libpython3.11-minimal
  libpython3.11-dev libicu72 libicu-dev valgrind vim-runtime iso-codes
  adwaita-icon-theme git locales gdb libvulkan-dev llvm-14 gnat-12
  fpc-source-3.2.2 fp-units-rtl-3.2.2 fp-units-fcl-3.2.2 fp-utils-3.2.2
)

# Regular files of at most 16 MiB from the packages, one "key size path" a
# line in key order; the key is a hash of the path.
corpus_candidates() {
  local package
  for package in "${corpus_packages[@]}"; do dpkg -L "$package"; done |
    LC_ALL=C sort -u |
    { xargs -d '\n' stat -c $'%F\t%s\t%n' 2>/dev/null || true; } |  # dpkg lists some absent paths
    LC_ALL=C awk -F'\t' '
      BEGIN { for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i }
      $1 == "regular file" && $2 <= 16777216 {
        h = 0
        for (i = 1; i <= length($3); i++) h = (h * 131 + code[substr($3, i, 1)]) % 1000000007
        printf "%010d\t%s\t%s\n", h, $2, $3
      }' |
    LC_ALL=C sort
}

# Prints what a corpus list ("size path" lines) holds.
corpus_summary() {
  local list=$1
  LC_ALL=C awk -F'\t' '
    { n++; total += $1
      if ($1 < 4096) small++; else if ($1 < 65536) mid++; else if ($1 < 1048576) big++; else huge++ }
    END { printf "  %d files, %d bytes (%.1f MiB); under 4 KiB %d, 4-64 KiB %d, 64 KiB-1 MiB %d, over %d\n",
                 n, total, total / 1048576, small, mid, big, huge }' "$list"
  echo "  list digest (sha256 of sizes and paths): $(sha256sum < "$list" | cut -c1-16)"
}

corpus_versions() {
  dpkg-query -W -f='${Package}=${Version} ' "${corpus_packages[@]}"
  echo
}

# The first candidates of the key order that the pick takes, up to bytes in
# all, as "size path" lines in path order. The pick "all" takes every file,
# "tree" the libraries and headers of 2 KiB or more (so the tree is mostly
# large libraries by bytes and headers by count).
corpus_pick() {
  local pick=$1 bytes=$2
  corpus_candidates |
    LC_ALL=C awk -F'\t' -v pick="$pick" -v limit="$bytes" '
      function library(path) { return path ~ /\/lib\// && path ~ /\.(so(\.[0-9.]+)?|a)$/ }
      function header(path) { return path ~ /\/include\// || path ~ /\.(h|hh|hpp|hxx|tcc)$/ }
      pick == "tree" && !($2 >= 2048 && (library($3) || header($3))) { next }
      full || total + $2 > limit { full = 1; next }
      { total += $2; printf "%s\t%s\n", $2, $3 }' |
    LC_ALL=C sort -t $'\t' -k2
}

# Copies the files of a list from the root (/ unless given) into dir,
# keeping their paths (dir/usr/...).
corpus_copy() {
  local list=$1 dir=$2 root=${3:-/}
  mkdir -p "$dir"
  cut -f2 "$list" | sed 's|^/||' | tr '\n' '\0' |
    tar -C "$root" --null -T - -cf - | tar -C "$dir" -xf -
}

# Copies the files the pick takes, up to bytes in all, into dir; writes
# their list to list.
corpus_files() {
  local pick=$1 dir=$2 bytes=$3 list=$4
  corpus_pick "$pick" "$bytes" > "$list"
  corpus_copy "$list" "$dir"
}

# The candidates' bytes one after another, cut to bytes in all: the content
# of the generated small and large files.
corpus_blob() {
  local blob=$1 bytes=$2
  corpus_candidates |
    LC_ALL=C awk -F'\t' -v limit="$bytes" 'total < limit { total += $2; print $3 }' |
    xargs -d '\n' cat > "$blob"
  [[ $(stat -c %s "$blob") -ge $bytes ]] || { echo "corpus: too few bytes for $blob" >&2; return 1; }
  truncate -s "$bytes" "$blob"
}

# folders folders of 1000 files of size bytes each, cut from the blob in
# order: dir/d00/f00000 ... dir/d99/f99999.
corpus_small_files() {
  local dir=$1 folders=$2 size=$3 blob=$4 d
  mkdir -p "$dir/.cut"
  head -c $((folders * 1000 * size)) "$blob" | split -b "$size" -a 5 -d - "$dir/.cut/f"
  for ((d = 0; d < folders; d++)); do
    local name
    name=$(printf '%02d' "$d")
    mkdir "$dir/d$name"
    mv "$dir/.cut/f$name"??? "$dir/d$name/"
  done
  rmdir "$dir/.cut"
}

# count files of size bytes each, cut from the blob: dir/big/f000 ...
corpus_large_files() {
  local dir=$1 count=$2 size=$3 blob=$4
  mkdir -p "$dir/big"
  head -c $((count * size)) "$blob" | split -b "$size" -a 3 -d - "$dir/big/f"
}

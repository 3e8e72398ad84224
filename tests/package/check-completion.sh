#!/usr/bin/env bash
# check-completion.sh COMPLETION CLI: runs the bash completion of torvexa-cli
# (the installed file COMPLETION) on typed command lines and checks what it
# offers, and that it offers exactly the options CLI --help names.
set -euo pipefail
completion=$1
cli=$2
fail() { echo "completion check failed: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub dir" "$work/other"
touch "$work/a.ace" "$work/B.ACE" "$work/notes.txt"

# What the completion offers for a command line whose last word is being
# typed (a line ending in a space types an empty word), one per line, sorted.
# Words split at spaces and around "=", as bash splits them for completion.
offers() {
  bash -c '
    source "$1"
    line=${2//=/ = }
    read -ra COMP_WORDS <<<"$line"
    [[ $2 == *" " || $2 == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _torvexa_cli
    printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | LC_ALL=C sort
  ' completion "$completion" "$1"
}

expect() {
  local line=$1 expected actual
  shift
  expected=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort)
  actual=$(offers "$line")
  [[ "$actual" == "$expected" ]] ||
    fail "'$line' offers [$(echo $actual)], not [$(echo $expected)]"
}

common=(--password-file -q --quiet -h --help --version)
expect "torvexa-cli " list l test t extract x info --help --version
expect "torvexa-cli ex" extract
expect "torvexa-cli x --ov" --overwrite
expect "torvexa-cli x --overwrite " ask always never
expect "torvexa-cli x --overwrite=a" ask always
expect "torvexa-cli list -" "${common[@]}" --json --exclude
expect "torvexa-cli test -" "${common[@]}" --json --exclude
expect "torvexa-cli info -" "${common[@]}" --json
expect "torvexa-cli extract -" "${common[@]}" -d --dest --into --flat -O --stdout -f --force \
  --overwrite --exclude
expect "torvexa-cli list -d" ""
expect "torvexa-cli unknown -" ""
# The archive: folders and *.ace in any case; then no more archives.
expect "torvexa-cli x $work/" "$work/B.ACE" "$work/a.ace" "$work/other" "$work/sub dir"
expect "torvexa-cli x -d $work/o $work/" "$work/B.ACE" "$work/a.ace" "$work/other" "$work/sub dir"
expect "torvexa-cli x --into=docs $work/a" "$work/a.ace"
expect "torvexa-cli x $work/a.ace $work/" ""
expect "torvexa-cli x -- $work/a.ace -" ""
# Values: folders for -d, any file for --password-file, nothing to guess for
# --into and --exclude.
expect "torvexa-cli x -d $work/" "$work/other" "$work/sub dir"
expect "torvexa-cli x --dest=$work/s" "$work/sub dir"
expect "torvexa-cli t --password-file $work/n" "$work/notes.txt"
expect "torvexa-cli x --into " ""
expect "torvexa-cli x --exclude " ""

# Every option the program names, and no other.
named=$("$cli" --help | sed -n 's/^  \(-.*\)$/\1/p' | sed 's/  .*//' |
  grep -oE -- '(^| )--?[A-Za-z][A-Za-z-]*' | tr -d ' ' | LC_ALL=C sort -u)
offered=$(for command in list test extract info; do offers "torvexa-cli $command -"; done |
  LC_ALL=C sort -u)
[[ -n "$named" ]] || fail "$cli --help names no options"
[[ "$named" == "$offered" ]] ||
  fail "options differ from $cli --help: $(diff <(echo "$named") <(echo "$offered") | grep '^[<>]' | tr '\n' ' ')"
echo "completion check: passed"

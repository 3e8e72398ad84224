#!/usr/bin/env bash
# Installs from Debian's packages what the machine lacks. "run" (the
# default): what building, packaging and running the programs need; "test":
# that and the test toolchain as well. Packages named after the list are
# wanted too. Quick when everything is there.
#
#   bash scripts/install-deps.sh [run|test] [PACKAGE...]
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  fonts-dejavu-core
  dpkg-dev file
)
test_packages=(
  googletest
  g++-multilib
  clang libclang-rt-14-dev
  xvfb xauth
  appstream desktop-file-utils
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|test] [PACKAGE...]" >&2; exit 2 ;;
esac
packages+=("${@:2}")

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install running at the same time is waited for, not failed on.
apt=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"

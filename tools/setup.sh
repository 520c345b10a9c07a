#!/bin/sh
# Installs the Debian packages that building Vant, running its test suite and
# tools/vant-sweep need, when they are missing; does nothing when all are there.
#
#   tools/setup.sh            # compiler, CMake, GoogleTest, the sweep's Python packages
#   tools/setup.sh --slurm    # also slurm-wlm and munge, for the loopback cluster test
#   tools/setup.sh --fuzz     # also clang and its fuzzer runtime, for tools/fuzz.sh
#
# As root it runs apt-get itself; otherwise it prints the one command to run
# and fails, so that a build never goes on without what it needs.
set -eu

packages="g++ cmake libgtest-dev python3 python3-pandas python3-scipy python3-matplotlib python3-tqdm"
for option in "$@"; do
  case "$option" in
    --slurm) packages="$packages slurm-wlm munge" ;;
    --fuzz) packages="$packages clang libclang-rt-14-dev" ;;
    *) echo "Error: tools/setup.sh: unknown option '$option' (--slurm, --fuzz)" >&2; exit 2 ;;
  esac
done

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "Error: missing Debian packages; run: sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "tools/setup.sh: installing$missing" >&2
apt-get update -qq
# shellcheck disable=SC2086 # one word per package
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null

#!/bin/sh
# Installs the Debian packages that building Vant, running its test suite and
# tools/vant-sweep need, when they are missing; does nothing when all are there.
#
#   tools/setup.sh            # compiler, CMake, GoogleTest, the sweep's Python packages
#   tools/setup.sh --slurm    # also slurm-wlm and munge, for the loopback cluster test
#   tools/setup.sh --format   # also clang-format, for the formatting check of .ci/run
#   tools/setup.sh --fuzz     # also clang and its fuzzer runtime, for tools/fuzz.sh
#
# As root it runs apt-get itself; otherwise it prints the one command to run
# and fails, so that a build never goes on without what it needs.
set -eu

packages="g++ cmake libgtest-dev python3 python3-pandas python3-scipy python3-matplotlib python3-tqdm"
format=0
fuzz=0
for option in "$@"; do
  case "$option" in
    --slurm) packages="$packages slurm-wlm munge" ;;
    --format) format=1 ;;
    --fuzz) fuzz=1 ;;
    *) echo "Error: tools/setup.sh: unknown option '$option' (--slurm, --format, --fuzz)" >&2; exit 2 ;;
  esac
done

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
# The clang tools count as there whichever package or LLVM version brought
# them, so that a newer Debian with its own LLVM needs nothing more; the
# packages named are Debian 12's.
if [ "$format" = 1 ]; then
  command -v clang-format >/dev/null || missing="$missing clang-format"
fi
if [ "$fuzz" = 1 ]; then
  command -v clang++ >/dev/null || missing="$missing clang"
  set -- /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
  [ -e "$1" ] || missing="$missing libclang-rt-14-dev"
fi
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "Error: missing Debian packages; run: sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "tools/setup.sh: installing$missing" >&2
apt-get update -qq
# shellcheck disable=SC2086 # one word per package
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null

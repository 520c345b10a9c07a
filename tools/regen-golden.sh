#!/bin/sh
# Regenerates the golden outputs of the end-to-end tests (tests/data/*.out)
# from tests/data/cases.txt with the program in BUILD_DIR (default: build).
# Review the diff before committing: a changed golden is a changed result.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
vant="${1:-$root/build}/vant"
grep -v '^#' "$root/tests/data/cases.txt" | while IFS='	' read -r name args; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086
  "$vant" $args >"$root/tests/data/$name.out" 2>/dev/null
  echo "$name: $(wc -l <"$root/tests/data/$name.out") lines"
done

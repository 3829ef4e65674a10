#!/usr/bin/env bash
# Configures and builds the project in build/ with every core.
#
#   build.sh              every target: the programs, the tests, the benchmarks
#   build.sh TARGET...    only these targets and what they need
#
# One build at a time in the folder: a second one waits for the first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QM_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/build-lock.sh
source "$root/scripts/build-lock.sh"
[ "${QM_BUILD_LOCK_HELD:-}" = "$build" ] || lock_build build.sh "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 9>&-
if [ $# -eq 0 ]; then
  cmake --build "$build" -j "$(nproc)" 9>&-
else
  cmake --build "$build" -j "$(nproc)" --target "$@" 9>&-
fi

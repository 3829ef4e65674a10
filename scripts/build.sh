#!/usr/bin/env bash
# Configures and builds the project in build/: every target, or the ones
# named. usage() says its forms and the variables it reads.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'TEXT'
usage: build.sh [TARGET...]
Configures the project in build/ (Ninja, RelWithDebInfo) and builds it.

  build.sh                      every target: the programs, the tests, the
                                benchmarks
  build.sh TARGET...            only these targets and what they need
  build.sh --help, -h           this text

One build at a time in a build folder: a second one waits for the first and
says so.

Environment
  QM_BUILD_DIR=DIR              the build folder instead of build/
  CMAKE_BUILD_PARALLEL_LEVEL=N  the build's jobs (a positive whole number)
                                instead of one per core
  QM_BUILD_LOCK_HELD=DIR        set by run.sh and test.sh while they hold the
                                lock of DIR: a build.sh they start for DIR
                                does not wait for them
TEXT
}

# Target names never start with "-": such an argument is an option this
# script does not take, not a target for CMake.
for a in "$@"; do
  case "$a" in
    -h | --help) usage; exit 0 ;;
    -*)
      echo "build.sh: unknown option \"$a\": build.sh takes target names (build.sh --help lists its forms)" >&2
      exit 2
      ;;
  esac
done

# shellcheck source=scripts/jobs.sh
source "$root/scripts/jobs.sh"
jobs="$(job_count build.sh CMAKE_BUILD_PARALLEL_LEVEL)" || exit 1
build="${QM_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/build-lock.sh
source "$root/scripts/build-lock.sh"
[ "${QM_BUILD_LOCK_HELD:-}" = "$build" ] || lock_build build.sh "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 9>&-
if [ $# -eq 0 ]; then
  cmake --build "$build" -j "$jobs" 9>&-
else
  cmake --build "$build" -j "$jobs" --target "$@" 9>&-
fi

#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test. The build
# folder stays locked until the tests end: a run.sh meanwhile waits rather
# than rebuild the programs under test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'TEXT'
usage: test.sh
Installs what is missing (Debian packages, with install-deps.sh), builds every
target in build/ (with build.sh) and runs every test with ctest, each for at
most 600 s.

  test.sh                       all of that
  test.sh --help, -h            this text

The build folder stays locked until the tests end: a run.sh or build.sh for
it meanwhile waits and says so.

Environment
  QM_BUILD_DIR=DIR              the build folder instead of build/
  CMAKE_BUILD_PARALLEL_LEVEL=N  the build's jobs (a positive whole number)
                                instead of one per core
  CTEST_PARALLEL_LEVEL=N        the tests run at once (a positive whole
                                number) instead of one per core
TEXT
}

if [ $# -gt 0 ]; then
  case "$1" in
    -h | --help) usage; exit 0 ;;
    *)
      echo "test.sh: unknown argument \"$1\": test.sh takes none (test.sh --help says what it does)" >&2
      exit 2
      ;;
  esac
fi

# Both counts are checked before anything is installed; build.sh reads the
# build's own.
# shellcheck source=scripts/jobs.sh
source "$root/scripts/jobs.sh"
job_count test.sh CMAKE_BUILD_PARALLEL_LEVEL >/dev/null || exit 1
test_jobs="$(job_count test.sh CTEST_PARALLEL_LEVEL)" || exit 1
"$root/scripts/install-deps.sh"
build="${QM_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/build-lock.sh
source "$root/scripts/build-lock.sh"
lock_build test.sh "$build"
"$root/scripts/build.sh" 9>&-
ctest --test-dir "$build" -j "$test_jobs" --output-on-failure --timeout 600 9>&-

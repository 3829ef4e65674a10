#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test. The build
# folder stays locked until the tests end: a run.sh meanwhile waits rather
# than rebuild the programs under test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${QM_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/build-lock.sh
source "$root/scripts/build-lock.sh"
lock_build test.sh "$build"
"$root/scripts/build.sh" 9>&-
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600 9>&-

#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and runs it. Arguments are passed
# to the program; with none it runs the project's own demo ROM.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${QM_BUILD_DIR:-$root/build}"
if [ $# -eq 0 ] && [ -f "$build/guest/demo.gba" ]; then
  set -- --rom "$build/guest/demo.gba" --bios "$build/guest/bios.bin"
fi
exec "$build/src/session/quillmoor" "$@"

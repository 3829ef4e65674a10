#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and runs it. Arguments are passed
# to the program; with none it runs the project's own demo ROM on the project's
# own BIOS (the demo edition) in the game window until the window is closed.
# Without a display the program runs one headless frame instead and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${QM_BUILD_DIR:-$root/build}"
if [ $# -eq 0 ]; then
  exec "$build/src/session/quillmoor-demo" --rom "$build/guest/demo.gba" --bios "$build/guest/bios.bin"
fi
exec "$build/src/session/quillmoor" "$@"

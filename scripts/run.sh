#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and runs it.
#
#   run.sh                                 the project's own demo ROM on the
#                                          project's own BIOS, in the game window
#   run.sh --rom ROM --bios BIOS [OPTION]  the game from your own files: checks
#                                          both, translates them into native
#                                          fragments, builds the game edition in
#                                          build-game/ and starts it (with the
#                                          options after the files, if any)
#   run.sh OPTION...                       the program of build/ with these options
#   run.sh --help                          these forms, then the options of the
#                                          program when it is built
#
# The plain forms build only the program they start (with the demo ROM and
# the project's BIOS), not the tests and benchmarks; test.sh builds
# everything. One build at a time in a build folder: a second run.sh (or a
# test.sh) in the same tree waits for the first and says so.
#
# The game's build folder is build-game/ beside build/ (QM_GAME_BUILD_DIR
# names another). A second run with the same files rebuilds nothing.
# QM_TEST_BIOS_IDENTITY (sha1:<hex>:crc32:<hex>) is for the project's tests:
# it makes the build accept a stand-in BIOS in place of the retail one.
# CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of each build (one per core when
# unset). Without a display the program runs one headless frame instead and
# says so. --help (or -h) anywhere installs, builds and checks nothing: it
# says these forms, then the options of a program already built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'TEXT'
usage: run.sh [--rom ROM --bios BIOS] [OPTION...]
Installs what is missing (Debian packages), builds the program and starts it.

  run.sh                        the project's own demo ROM on the project's own
                                BIOS, in the game window
  run.sh --rom ROM --bios BIOS [OPTION...]
                                the game from your own files: checks both,
                                translates them into native fragments, builds
                                the game edition in build-game/ and starts it
                                with the OPTIONs
  run.sh --launcher             builds build/src/session/quillmoor and opens
                                the launcher
  run.sh OPTION...              build/src/session/quillmoor with these options
  run.sh --help, -h             this text, then the options of the program
                                once built (it installs, builds and checks
                                nothing)

Environment
  QM_GAME_BUILD_DIR=DIR         the game edition's build folder instead of
                                build-game/
  QM_BUILD_DIR=DIR              the build folder of the other forms instead of
                                build/
  CMAKE_BUILD_PARALLEL_LEVEL=N  the jobs of each build (a positive whole
                                number) instead of one per core
  QM_TEST_BIOS_IDENTITY=sha1:<hex>:crc32:<hex>
                                for the project's tests: the game build
                                accepts that stand-in BIOS

The options of the program it starts:
TEXT
}

# --help anywhere, as a value of --rom or of a program's option too (as the
# program looks for it): the usage, then the options of a program already
# built (in build/, else in the game's build folder). Nothing is installed,
# built or checked, so that a fresh clone answers at once.
show_help() {
  usage
  local build="${QM_BUILD_DIR:-$root/build}" game="${QM_GAME_BUILD_DIR:-$root/build-game}" p
  for p in "$build/src/session/quillmoor" "$build/src/session/quillmoor-demo" "$game/src/session/quillmoor"; do
    [ ! -x "$p" ] || exec "$p" --help
  done
  cat <<'TEXT'
  (the program is not built yet: after ./scripts/build.sh quillmoor, run.sh
  --help lists them here)
TEXT
  exit 0
}
for a in "$@"; do
  case "$a" in --help | -h) show_help ;; esac
done

rom="" bios="" rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rom|--bios)
      if [ $# -lt 2 ]; then echo "run.sh: $1 needs a file" >&2; exit 1; fi
      # An unset variable in "--rom $ROM" gives an empty path, which is no
      # file; taken as none, it ran the demo instead.
      if [ -z "$2" ]; then echo "run.sh: $1 needs a file, found an empty path" >&2; exit 1; fi
      if [ "$1" = --rom ]; then rom="$2"; else bios="$2"; fi
      shift 2 ;;
    *) rest+=("$1"); shift ;;
  esac
done

# A wrong job count stops every form before anything is installed or built.
# The plain forms' build.sh reads the variable itself.
# shellcheck source=scripts/jobs.sh
source "$root/scripts/jobs.sh"
build_jobs="$(job_count run.sh CMAKE_BUILD_PARALLEL_LEVEL)" || exit 1

"$root/scripts/install-deps.sh"
# shellcheck source=scripts/build-lock.sh
source "$root/scripts/build-lock.sh"

if [ -z "$rom" ] && [ -z "$bios" ]; then
  build="${QM_BUILD_DIR:-$root/build}"
  program=quillmoor
  [ ${#rest[@]} -gt 0 ] || program=quillmoor-demo
  lock_build run.sh "$build"
  "$root/scripts/build.sh" "$program" guest_demo_gba guest_bios 9>&-
  exec 9>&-
  if [ ${#rest[@]} -eq 0 ]; then
    exec "$build/src/session/quillmoor-demo" --rom "$build/guest/demo.gba" --bios "$build/guest/bios.bin"
  fi
  exec "$build/src/session/quillmoor" "${rest[@]}"
fi

# ---- The game from the player's files. ----
fail() { echo "run.sh: $*" >&2; exit 1; }
[ -n "$rom" ] || fail "--bios needs --rom too: the game edition is built from your 8 MiB ROM dump"
[ -n "$bios" ] || fail "--rom needs --bios too: the game edition runs on your 16 KiB GBA BIOS dump"

retail_sha1=300c20df6731a33952ded8c436f7f186d25d3492
expected_bios_sha1="$retail_sha1" bios_words="the retail GBA BIOS"
if [ -n "${QM_TEST_BIOS_IDENTITY:-}" ]; then
  expected_bios_sha1="$(echo "$QM_TEST_BIOS_IDENTITY" | sed -n 's/^sha1:\([0-9a-fA-F]\{40\}\):crc32:[0-9a-fA-F]\{1,8\}$/\1/p' | tr A-F a-f)"
  [ -n "$expected_bios_sha1" ] ||
    fail "QM_TEST_BIOS_IDENTITY: expected sha1:<40 hex digits>:crc32:<hex>, found \"$QM_TEST_BIOS_IDENTITY\""
  bios_words="the stand-in BIOS of QM_TEST_BIOS_IDENTITY"
fi

# check_file WHAT PATH SIZE WORDS: one line naming what was expected and found.
check_file() {
  local what="$1" path="$2" size="$3" words="$4" found
  [ -e "$path" ] || fail "$what $path: expected $words, found no such file"
  [ ! -d "$path" ] || fail "$what $path: expected $words, found a folder"
  [ -f "$path" ] || fail "$what $path: expected $words, found something that is not a regular file"
  [ -r "$path" ] || fail "$what $path: expected $words, found a file this user cannot read"
  found="$(stat -L -c %s "$path")"
  [ "$found" = "$size" ] || fail "$what $path: expected $words ($size bytes), found $found bytes"
}
check_file ROM "$rom" 8388608 "the 8 MiB Quillmoor ROM dump (game code AQME)"
check_file BIOS "$bios" 16384 "the 16 KiB GBA BIOS dump"
bios_sha1="$(sha1sum "$bios" | cut -d' ' -f1)"
[ "$bios_sha1" = "$expected_bios_sha1" ] ||
  fail "BIOS $bios: expected $bios_words (SHA-1 $expected_bios_sha1), found SHA-1 $bios_sha1"
rom="$(realpath "$rom")"
bios="$(realpath "$bios")"

game="${QM_GAME_BUILD_DIR:-$root/build-game}"
step() { echo "run.sh: [$1/4] $2"; }

# The game's own build folder, without tests or benchmarks. The files are
# checked by the recompiler of that folder before the folder takes them, so
# a wrong file leaves it as it was; it is configured again only when the
# files change.
settings=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF)
# The configure log stays inside the build folder (made by lock_build), so
# that the script leaves nothing else beside it.
configure() {
  cmake -S "$root" -B "$game" "${settings[@]}" "$@" >"$game/configure.log" 2>&1 9>&- ||
    { cat "$game/configure.log" >&2; fail "configuring $game failed (the log above says why)"; }
}
step 1 "checking your files (building the checker in $game the first time)"
lock_build run.sh "$game"
[ -f "$game/CMakeCache.txt" ] || configure
cmake --build "$game" -j "$build_jobs" --target qm_recompiler 9>&- || fail "building the checker in $game failed"
recompiler="$game/tools/recompiler/qm_recompiler"
identity=()
[ -z "${QM_TEST_BIOS_IDENTITY:-}" ] || identity=(--bios-identity "$QM_TEST_BIOS_IDENTITY")
"$recompiler" --manifest "$root/manifest" --rom "$rom" --check ||
  fail "ROM $rom: it does not fit the manifest (the lines above say where); nothing was translated"
"$recompiler" --manifest "$root/manifest" --bios "$bios" --check "${identity[@]+"${identity[@]}"}" ||
  fail "BIOS $bios: it does not fit the manifest (the lines above say where); nothing was translated"

want=("-DQM_USER_ROM=$rom" "-DQM_USER_BIOS=$bios" "-DQM_TEST_BIOS_IDENTITY=${QM_TEST_BIOS_IDENTITY:-}")
for w in "${want[@]}"; do
  key="${w#-D}" key="${key%%=*}" value="${w#*=}"
  if ! grep -qxF -e "$key:FILEPATH=$value" -e "$key:STRING=$value" "$game/CMakeCache.txt"; then
    configure "${want[@]}"
    break
  fi
done

step 2 "translating and compiling the game (the first time takes a few minutes; later runs reuse it)"
cmake --build "$game" -j "$build_jobs" --target quillmoor 9>&-
step 3 "built $game/src/session/quillmoor"
step 4 "starting the game"
exec 9>&-
exec "$game/src/session/quillmoor" --rom "$rom" --bios "$bios" "${rest[@]+"${rest[@]}"}"

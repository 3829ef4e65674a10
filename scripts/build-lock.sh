# shellcheck shell=bash
# Sourced by the scripts: one build at a time in a build folder. Two scripts
# building one folder at once break each other's build (an archive or an
# object removed under the other's linker), so the second waits for the
# first and says so.
#
# lock_build NAME DIR takes the lock of DIR on descriptor 9 (a file in DIR,
# made with the folder when missing) and exports QM_BUILD_LOCK_HELD=DIR, so
# that a script it calls for the same folder does not wait for it. The lock
# goes when the script ends, or when it closes descriptor 9 (before it hands
# over to the program it built). Commands that outlive their part of the
# work are started with 9>&- so that they never keep the lock.
lock_build() {
  local name="$1" dir="$2"
  mkdir -p "$dir"
  exec 9>>"$dir/.qm-build.lock"
  if ! flock -n 9; then
    echo "$name: waiting for another build in $dir ..." >&2
    flock 9
  fi
  export QM_BUILD_LOCK_HELD="$dir"
}

# shellcheck shell=bash
# Sourced by the scripts: how many jobs their build and test steps run. The
# variables CMake's own tools read decide it, as for a user who runs those
# tools by hand: CMAKE_BUILD_PARALLEL_LEVEL the jobs of cmake --build,
# CTEST_PARALLEL_LEVEL the tests ctest runs at once. Unset or empty, one per
# core. The scripts pass the count as -j themselves, since without -j ctest
# runs one test at a time.
#
# job_count NAME VARIABLE prints the count VARIABLE gives (leading zeros
# dropped). A value that is not a positive whole number is refused with one
# line from the script NAME and status 1; the scripts ask before they install
# or build anything.
job_count() {
  local name="$1" variable="$2" value="${!2:-}" count
  if [ -z "$value" ]; then
    nproc
    return
  fi
  count="$value"
  while [ "${count#0}" != "$count" ]; do count="${count#0}"; done
  case "$count" in
    '' | *[!0-9]*)
      echo "$name: $variable takes a positive whole number of jobs, found \"$value\"" >&2
      return 1
      ;;
  esac
  echo "$count"
}

#!/usr/bin/env bash
# Lists the tests of the last ctest run in a build folder that skipped, each with its reason.
# Usage: scripts/list-skips.sh <build-dir>...
set -euo pipefail
for build in "$@"; do
  log="$build/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || continue
  awk -v build="$build" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  # GetParam.*/, ""); test = $0 }
    /: Skipped$/ { getline reason; printf "  %s (%s): %s\n", test, build, reason; found = 1 }
  ' "$log"
done

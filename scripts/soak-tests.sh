#!/usr/bin/env bash
# Runs the test suite's ctest (as ./test runs it, on the sanitized build) again and again on a busy
# machine: stress-ng keeps every core it may use busy at normal priority while ctest runs, and
# each run's failures are printed. A test that fails here only because the machine is busy is a
# fault of the test.
#
#   scripts/soak-tests.sh [runs] [cores]
#
# runs: how many times (5); cores: run the suite and the load on the first N cores only, as a
# machine of that size (taskset); all of them when left out.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cores=${2:-}
source scripts/packages.sh
scripts/install-packages.sh "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
source scripts/test-environment.sh

jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKS_SANITIZE=address,undefined -DKS_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs" >/dev/null

load=$(nproc)
if [ -n "$cores" ]; then
  suite_pin=(taskset -c "0-$((cores - 1))")
  load=$cores
fi
log=$(mktemp -d /tmp/keyshaper-soak.XXXXXX)
echo "Soak: $runs runs of the suite, ${cores:-all $(nproc)} cores, stress-ng on $load of them; logs in $log"
failed_runs=0
for run in $(seq 1 "$runs"); do
  "${suite_pin[@]}" stress-ng --cpu "$load" --timeout 0 --quiet &
  stress=$!
  started=$(date +%s)
  status=0
  suite_ctest >"$log/run-$run.txt" 2>&1 || status=1
  kill "$stress"; wait "$stress" 2>/dev/null || true
  summary=$(grep -E "tests passed, [0-9]+ tests? failed out of" "$log/run-$run.txt" || echo "no summary")
  echo "Run $run: $summary ($(( $(date +%s) - started )) s)"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    sed -n '/The following tests FAILED:/,$p' "$log/run-$run.txt" | grep -E '^\s+[0-9]+ - ' || true
  fi
done
echo "Soak: $failed_runs of $runs runs had failures"
[ "$failed_runs" -eq 0 ]

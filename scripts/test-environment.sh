# The environment the test suite runs in; sourced by ./test and scripts/soak-tests.sh.
# The programs the tests start (tapbox, Qt, FluidSynth's PulseAudio client) keep their runtime
# files in a folder of this run's own, gone at the end, instead of /tmp/keyshaper-<uid>,
# /tmp/runtime-<user> and the PulseAudio folders.
runtime=$(mktemp -d /tmp/keyshaper-test-runtime.XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"

# What third-party libraries leak is theirs, not a failure of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The suite's run on the sanitized build, two cases at a time; suite_pin may hold a command to run
# it under (taskset).
suite_pin=()
suite_ctest() { "${suite_pin[@]}" ctest --test-dir build/test --output-on-failure -j 2 --timeout 600 "$@"; }

# The environment the test suite runs in; sourced by ./test and scripts/soak-tests.sh.
# The programs the tests start (tapbox, Qt, FluidSynth's PulseAudio client) keep their runtime
# files, temporaries and data in folders of this run's own, gone at the end, instead of /tmp and
# the user's home. Others may pass through them (not list them): a case runs tapbox as a second
# user in a folder of its own below.
run_folder=$(mktemp -d /tmp/keyshaper-test-run.XXXXXX)
chmod 711 "$run_folder"
mkdir -m 700 "$run_folder/runtime" "$run_folder/data"
mkdir -m 711 "$run_folder/tmp"
trap 'rm -rf "$run_folder"' EXIT
export XDG_RUNTIME_DIR="$run_folder/runtime" XDG_DATA_HOME="$run_folder/data" TMPDIR="$run_folder/tmp"

# What third-party libraries leak is theirs, not a failure of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The suite's run on the sanitized build, two cases at a time; suite_pin may hold a command to run
# it under (taskset).
suite_pin=()
suite_ctest() { "${suite_pin[@]}" ctest --test-dir build/test --output-on-failure -j 2 --timeout 600 "$@"; }

# Where the programs the tests start could leave something: the run's own folders, and the places
# they would use without them. Listed before the run and after it; what is new was left behind.
leftover_places() {
  ls -d /dev/shm/jack_sem.*keyshaper-test-* /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* \
    /tmp/keyshaper-* /tmp/runtime-* /tmp/.X11-unix/* /tmp/.X[0-9]*-lock /tmp/jack-[0-9]* \
    "$HOME"/.config/pulse/*-runtime "$HOME"/.local/share/keyshaper "$HOME"/.config/keyshaper \
    "$run_folder"/tmp/* "$run_folder"/runtime/* 2>/dev/null |
    grep -vxF "$run_folder" | grep -vx "$run_folder/runtime/keyshaper-[0-9]*\.lock" || true
}
leftovers_before=$(leftover_places)
leftovers_since_start() { comm -13 <(echo "$leftovers_before" | sort) <(leftover_places | sort); }

#!/usr/bin/env bash
# Whether each path keeps its notes in their cycle on an idle and on a busy machine: a realtime
# private JACK server (dummy driver, SCHED_FIFO 70), keyshaper_cyclekeeping sending a note every
# other cycle (a note is late when it comes back any later than the same-cycle round trip),
# through
#   direct   a same-cycle pass-through client of our own (the floor)
#   window   tapbox with its window, on an Xvfb display of its own
#   unseen   tapbox without a display
# interleaved, RUNS times each, idle and under LOAD (default: a CPU hog per core and four memory
# writers, as a build's linker or a sample library loading makes).
# BASE=<another build dir> adds base-window and base-unseen, the same from that build, to compare
# two builds in one run.
# Usage: bench/busy_machine.sh [build-dir] [periods...]   (default: build/release 256 128 64)
# Needs root or an rtprio limit of at least 70, stress-ng and Xvfb.
set -euo pipefail
build=${1:-build/release}; shift || true
periods=("$@"); [ ${#periods[@]} -gt 0 ] || periods=(256 128 64)
notes=${NOTES:-3000}
runs=${RUNS:-3}
load=${LOAD:-"--cpu $(nproc) --vm 4 --vm-bytes 512M"}
export JACK_DEFAULT_SERVER="keyshaper-busy-$$"
export KEYSHAPER_MIDI=jack
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/config/keyshaper"
printf '[midiport]\nmidiIn=keeper:out\nmidiOut=keeper:in\n[mode]\nvelmode=Synth\nvelfile=linear.vel\n' \
  > "$work/config/keyshaper/Kshape.ini"
display=":$((90 + $$ % 100))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)

wire() {  # from to: once both ports are there
  for _ in $(seq 500); do jack_connect "$1" "$2" >/dev/null 2>&1 && return 0; sleep 0.02; done; return 1
}

measure() {  # mode → one line
  local mode=$1 client keeper bin=$build
  case $mode in base-*) bin=$BASE; mode=${mode#base-} ;; esac
  "$build/bin/keyshaper_cyclekeeping" "$notes" > "$work/keeper.txt" & keeper=$!
  case $mode in
    direct) "$build/bin/keyshaper_passthrough" --direct & client=$!
            wire keeper:out direct:in; wire direct:out keeper:in ;;
    window) env -u WAYLAND_DISPLAY DISPLAY="$display" XDG_CONFIG_HOME="$work/config" \
              "$bin/bin/tapbox" 2>>"$work/tapbox.err" & client=$! ;;
    unseen) env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" "$bin/bin/tapbox" \
              2>>"$work/tapbox.err" & client=$! ;;
  esac
  pids+=("$client" "$keeper")
  wait "$keeper" || true
  echo "$1 $(cat "$work/keeper.txt")"
  kill "$client" 2>/dev/null || echo "$mode ended early: $(tail -3 "$work/tapbox.err")" >&2
  wait "$client" 2>/dev/null || true
}

for period in "${periods[@]}"; do
  jackd -R -P70 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >/dev/null 2>&1 & server=$!
  pids+=("$server")
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.05; done
  for state in idle busy; do
    if [ "$state" = busy ]; then
      # shellcheck disable=SC2086
      stress-ng $load --quiet & hog=$!; pids+=("$hog"); sleep 2
    fi
    for run in $(seq "$runs"); do
      for mode in ${MODES:-direct window unseen ${BASE:+base-window base-unseen}}; do
        echo "period $period $state run $run $(measure "$mode")"
      done
    done
    if [ "$state" = busy ]; then kill "$hog"; wait "$hog" 2>/dev/null || true; fi
  done
  kill "$server"; wait "$server" 2>/dev/null || true
done

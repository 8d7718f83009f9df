#!/usr/bin/env bash
# Round-trip latency measured by jack_midi_latency_test on one private JACK server (dummy driver)
# per period size, through:
#   direct     a same-cycle pass-through client of our own (the floor)
#   components the device components and the filter in a small program of our own
#   tapbox     the program itself, headless, identity curve, synth mode
#   plugin     the LV2 plugin in jalv, synth mode, its default curve
# Usage: bench/jack_latency.sh [build-dir] [periods...]   (default: build/release 256 128 64)
# MODES="direct plugin" chooses the paths (default: all four); REALTIME=1 runs the server realtime
# (root, or an rtprio limit).
set -euo pipefail
build=${1:-build/release}; shift || true
periods=("$@"); [ ${#periods[@]} -gt 0 ] || periods=(256 128 64)
samples=${SAMPLES:-500}
export JACK_DEFAULT_SERVER="keyshaper-bench-$$"
export KEYSHAPER_MIDI=jack
config=$(mktemp -d); trap 'rm -rf "$config"' EXIT
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=keyshaper:midi_in\nmidiOut=keyshaper:midi_out\n[mode]\nvelmode=Synth\nvelfile=linear.vel\n' \
  > "$config/keyshaper/Kshape.ini"

for period in "${periods[@]}"; do
  jackd "$([ "${REALTIME:-0}" = 1 ] && echo --realtime || echo --no-realtime)" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >/dev/null 2>&1 &
  server=$!
  sleep 1
  for mode in ${MODES:-direct components tapbox plugin}; do
    case $mode in
      direct) "$build/bin/keyshaper_passthrough" --direct & ports=(direct:in direct:out) ;;
      components) "$build/bin/keyshaper_passthrough" >/dev/null & ports=(keyshaper:midi_in keyshaper:midi_out) ;;
      tapbox) env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" "$build/bin/tapbox" 2>/dev/null &
              ports=(keyshaper:midi_in keyshaper:midi_out) ;;
      plugin) LV2_PATH="$(cd "$build" && pwd)/lib/lv2" jalv -i -n kscurve -c piano=0 https://keyshaper.invalid/lv2/curve >/dev/null 2>&1 &
              ports=(kscurve:in kscurve:out) ;;
    esac
    client=$!
    sleep 1
    echo "== period $period frames, $mode"
    jack_midi_latency_test -s "$samples" "${ports[@]}" 2>&1 |
      grep -E "^(Average|Lowest|Highest) latency|MIDI jitter|^Messages|timed out" || true
    kill $client; wait $client 2>/dev/null || true
  done
  kill $server; wait $server 2>/dev/null || true
done

#!/usr/bin/env bash
# Note-ons at rising rates through tapbox (headless, default capacity) on a private JACK server;
# afterwards checks that tapbox still passes notes and ends cleanly on SIGTERM.
# Usage: bench/flood.sh [build-dir] [period]   (default: build/release 256)
#   FLOOD_SECONDS=s   seconds per rate (default 3)
#   FLOOD_RATES="r…"  the rates in messages per second (default 1000 up to 800000)
set -euo pipefail
build=${1:-build/release}; period=${2:-256}
export JACK_DEFAULT_SERVER="keyshaper-flood-$$" KEYSHAPER_MIDI=jack
config=$(mktemp -d); trap 'rm -rf "$config"' EXIT
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=keyshaper:midi_in\nmidiOut=keyshaper:midi_out\n[mode]\nvelmode=Synth\nvelfile=linear.vel\n' \
  > "$config/keyshaper/Kshape.ini"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >/dev/null 2>&1 & server=$!
sleep 1
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" "$build/bin/tapbox" 2>/dev/null & tapbox=$!
sleep 1
# shellcheck disable=SC2086
"$build/bin/keyshaper_flood" $tapbox "${FLOOD_SECONDS:-3}" ${FLOOD_RATES:-1000 10000 50000 100000 200000 400000 800000}
echo "-- after the flood:"
"$build/bin/keyshaper_flood" $tapbox 1 1000
start=$(date +%s%N); kill -TERM $tapbox; wait $tapbox; status=$?
echo "tapbox ended with $status in $(( ($(date +%s%N) - start) / 1000000 )) ms after SIGTERM"
kill $server; wait $server 2>/dev/null || true

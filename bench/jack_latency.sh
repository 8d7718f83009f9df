#!/usr/bin/env bash
# Round-trip latency of jack_midi_latency_test through the program's path, against a direct
# same-cycle pass-through, on one private JACK server (dummy driver) per period size.
# Usage: bench/jack_latency.sh [build-dir] [periods...]   (default: build/release 256 64)
set -euo pipefail
build=${1:-build/release}; shift || true
periods=("$@"); [ ${#periods[@]} -gt 0 ] || periods=(256 64)
bin="$build/bin/keyshaper_passthrough"
export JACK_DEFAULT_SERVER="keyshaper-bench-$$"
export KEYSHAPER_MIDI=jack

for period in "${periods[@]}"; do
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >/dev/null 2>&1 &
  server=$!
  sleep 1
  for mode in direct keyshaper; do
    if [ $mode = direct ]; then
      "$bin" --direct & client=$!; ports=(direct:in direct:out)
    else
      "$bin" >/dev/null & client=$!; ports=(keyshaper:midi_in keyshaper:midi_out)
    fi
    sleep 1
    echo "== period $period frames, $mode"
    jack_midi_latency_test -s 2000 "${ports[@]}" 2>&1 | grep -Ei "latency|jitter|lost|messages|error" || true
    kill $client; wait $client 2>/dev/null || true
  done
  kill $server; wait $server 2>/dev/null || true
done

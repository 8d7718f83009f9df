#!/usr/bin/env bash
# Time from starting tapbox to its main window on the screen, and its resident memory once
# running, under Xvfb on the virtual backend. Usage: bench/startup.sh [build-dir] [runs]
# LARGE_SETTINGS=1 starts on a legal settings file of just under 1 MiB: 250,000 short lines of a
# section of notes, then a thousand keyboards' bindings last.
set -euo pipefail
build=${1:-build/release}; runs=${2:-10}
config=$(mktemp -d); trap 'rm -rf "$config"; kill $xvfb 2>/dev/null || true' EXIT
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Piano\nvelfile=sx-p20.vel\n' > "$config/keyshaper/Kshape.ini"
if [ "${LARGE_SETTINGS:-0}" = 1 ]; then
  awk 'BEGIN {
    print "[notes]"; for (i = 0; i < 250000; i++) print "a=1"
    print "[keyboards]"; print "count=1000"
    for (i = 1; i <= 1000; i++) { print "keyboard" i "=k" i; print "curve" i "=soft.vel" }
  }' >> "$config/keyshaper/Kshape.ini"
  echo "settings: $(wc -c < "$config/keyshaper/Kshape.ini") bytes, $(wc -l < "$config/keyshaper/Kshape.ini") lines"
fi
Xvfb :57 -screen 0 1024x768x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
export DISPLAY=:57 XDG_CONFIG_HOME=$config KEYSHAPER_MIDI=virtual
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$build/bin/tapbox" 2>/dev/null & app=$!
  until xwininfo -root -tree 2>/dev/null | grep -q '"sx-p20.vel"'; do sleep 0.002; done
  end=$(date +%s.%N)
  times+=("$(echo "($end - $start) * 1000" | bc)")
  sleep 0.5
  rss=$(awk '/VmRSS/ {print $2}' /proc/$app/status)
  kill -TERM $app; wait $app || true
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "start to main window: median %.0f ms (min %.0f, max %.0f, %d runs)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
echo "resident memory once running: ${rss} kB"

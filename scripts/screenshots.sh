#!/usr/bin/env bash
# Saves pictures of the three windows to docs/, drawn under Xvfb on the virtual MIDI backend.
# Usage: scripts/screenshots.sh [build-dir]   (default: build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Piano\nvelfile=sx-p20.vel\n' \
  > "$config/keyshaper/Kshape.ini"
XDG_CONFIG_HOME=$config KEYSHAPER_MIDI=virtual ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/keyshaper_screenshots" docs
ls -l docs/*.png

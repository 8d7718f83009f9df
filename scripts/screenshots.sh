#!/usr/bin/env bash
# Saves pictures of the windows to docs/ (and the help page's one to data/), drawn under Xvfb on the virtual MIDI backend.
# Usage: scripts/screenshots.sh [build-dir]   (default: build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/keyshaper"
printf '[midiport]\nmidiIn=Virtual 1\nmidiOut=Virtual 2\n[mode]\nvelmode=Piano\nvelfile=sx-p20.vel\n' \
  > "$config/keyshaper/Kshape.ini"
for language in C.UTF-8 ja_JP.UTF-8; do
  LC_ALL=$language XDG_CONFIG_HOME=$config KEYSHAPER_MIDI=virtual ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/keyshaper_screenshots" docs
done
# The help page shows the touch window from its own folder.
cp docs/touch-played.png data/touch.png
ls -l docs/*.png data/*.png

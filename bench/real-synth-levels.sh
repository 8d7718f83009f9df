#!/usr/bin/env bash
# Plays one key through tapbox into FluidSynth at a spread of velocities, for the identity curve and
# two shipped ones, and draws the level heard against the velocity played (docs/real-synth-levels.png),
# the same notes played straight into FluidSynth at curve[v] drawn beside as points.
# Usage: bench/real-synth-levels.sh [build-dir]   (default: build/test; runs the real-synth test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
scripts/install-packages.sh gnuplot-nox fluidsynth timgm6mb-soundfont
levels=$(mktemp -d)
trap 'rm -rf "$levels"' EXIT
ASAN_OPTIONS=detect_leaks=0 "$build/bin/real_synth_tests" --gtest_filter='*ThroughTapbox*' | tee "$levels/run.txt" |
  grep '^\[ LEVEL' || true
# "[ LEVEL    ] soft   8 ->  24: -56.39 dB through tapbox, -56.33 dB straight"
for curve in linear soft hard; do
  sed -n "s/^\[ LEVEL    \] $curve *\([0-9]*\) -> *[0-9]*: \(-*[0-9.]*\) dB through tapbox, \(-*[0-9.]*\) dB straight/\1 \2 \3/p" \
    "$levels/run.txt" > "$levels/$curve.dat"
  [ -s "$levels/$curve.dat" ] || { echo "no levels for $curve"; exit 1; }
done
gnuplot <<GNUPLOT
set terminal pngcairo size 720,480 font "DejaVu Sans,11"
set output "docs/real-synth-levels.png"
set title "One key through Keyshaper into FluidSynth (TimGM6mb, church organ)"
set xlabel "velocity played"
set ylabel "level heard (dB full scale)"
set xrange [0:128]
set key right bottom
set grid
plot "$levels/linear.dat" using 1:2 with lines lw 2 title "identity (linear.vel), through tapbox", \
     "$levels/linear.dat" using 1:3 with points pt 7 ps 0.8 title "straight at curve[v]", \
     "$levels/soft.dat" using 1:2 with lines lw 2 title "soft.vel, through tapbox", \
     "$levels/soft.dat" using 1:3 with points pt 7 ps 0.8 notitle, \
     "$levels/hard.dat" using 1:2 with lines lw 2 title "hard.vel, through tapbox", \
     "$levels/hard.dat" using 1:3 with points pt 7 ps 0.8 notitle
GNUPLOT
echo "docs/real-synth-levels.png"

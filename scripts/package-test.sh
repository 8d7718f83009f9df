#!/usr/bin/env bash
# Builds the Debian package, installs it with apt (which brings its dependencies), starts the
# installed tapbox headless on virtual cables, ends it with SIGTERM and checks that it found its
# shipped curve and wrote its settings; then removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${build_packages[@]}" dpkg-dev file
sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)

cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF >/dev/null
cmake --build build/package -j 2 --target tapbox
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/keyshaper_*.deb)
echo "package: $deb"; dpkg-deb --info "$deb" | grep -E "Depends|Package|Version"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null

config=$(mktemp -d); trap 'rm -rf "$config"' EXIT
cd "$config"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" KEYSHAPER_MIDI=virtual /usr/bin/tapbox 2> "$config/stderr" &
app=$!
sleep 2
kill -TERM $app; wait $app; status=$?
cd - >/dev/null
cat "$config/stderr"
grep -q "velfile=sx-p20.vel" "$config/keyshaper/Kshape.ini"
if grep -q "velocity file" "$config/stderr"; then echo "the shipped curve was not found"; exit 1; fi
[ $status -eq 0 ]
man -w tapbox >/dev/null && echo "man page installed"
test -f /usr/share/applications/keyshaper.desktop && echo "desktop entry installed"
"${sudo[@]}" apt-get remove -y -qq keyshaper >/dev/null
echo "installed package ran and ended cleanly"

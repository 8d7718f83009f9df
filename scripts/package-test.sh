#!/usr/bin/env bash
# Builds the Debian package (scripts/build-package.sh) and checks it as a Debian developer would:
# lintian passes with no error and no warning, the metadata validates, apt installs it, the run
# paths and the libraries resolve, the installed tapbox runs headless and with a display that does
# not exist, and removing and purging the package leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh lintian appstream desktop-file-utils binutils lilv-utils
sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)

deb=$(scripts/build-package.sh | tail -1)
echo "package: $deb"
dpkg-deb --info "$deb" | grep -E "Package|Version|Depends|Recommends|Homepage|Maintainer"

echo "--- lintian"
# Infos kept are explained in the package's lintian overrides; errors and warnings fail.
lintian --fail-on error,warning --display-info "$deb"

echo "--- metadata"
contents=$(mktemp -d); trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$contents/usr/share/applications/keyshaper.desktop"

echo "--- install"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
private=/usr/lib/$multiarch/keyshaper
check_runpath() {
  local runpath
  runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "$2" ] || { echo "$1: RUNPATH '$runpath', not '$2'"; exit 1; }
  if ldd "$1" | grep -q "not found"; then ldd "$1"; echo "$1: a library is not found"; exit 1; fi
  echo "$1: RUNPATH $runpath, every library found"
}
check_runpath /usr/bin/tapbox "\$ORIGIN/../lib/$multiarch/keyshaper"
check_runpath "$private/libtapcall.so" "\$ORIGIN"
check_runpath "$private/libkeyshaper-platform.so.0" "\$ORIGIN"

lv2ls | grep -qx "https://keyshaper.invalid/lv2/curve" && echo "the LV2 plugin is listed by lv2ls"
lv2info https://keyshaper.invalid/lv2/curve | grep -q "Presets:" && echo "lv2info shows it with its presets"

echo "--- run"
config=$(mktemp -d); trap 'rm -rf "$contents" "$config"' EXIT
run_and_end() {
  # Runs the installed tapbox with the environment given until it is up, then ends it.
  rm -rf "$config/keyshaper"
  (cd "$config" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" \
     KEYSHAPER_MIDI=virtual "$@" /usr/bin/tapbox 2> "$config/stderr") &
  local app=$! status=0
  for _ in $(seq 100); do grep -q "MIDI backend" "$config/stderr" 2>/dev/null && break; sleep 0.1; done
  kill -TERM $app; wait $app || status=$?
  cat "$config/stderr"
  [ $status -eq 0 ] || { echo "tapbox ended with status $status"; exit 1; }
  grep -q "velfile=sx-p20.vel" "$config/keyshaper/Kshape.ini"
  if grep -q "velocity file" "$config/stderr"; then echo "the shipped curve was not found"; exit 1; fi
}
run_and_end
grep -q "no display: running without a window" "$config/stderr"
run_and_end DISPLAY=:4242
grep -q "cannot be opened: running without a window" "$config/stderr"
man -w tapbox >/dev/null && echo "man page installed"
tapbox --version

echo "--- remove"
"${sudo[@]}" apt-get purge -y -qq keyshaper >/dev/null
if dpkg -s keyshaper >/dev/null 2>&1; then echo "keyshaper is still known to dpkg"; exit 1; fi
for left in /usr/bin/tapbox "$private" /usr/lib/$multiarch/lv2/keyshaper.lv2 /usr/share/keyshaper /usr/share/doc/keyshaper \
            /usr/share/applications/keyshaper.desktop /usr/share/metainfo/invalid.keyshaper.keyshaper.metainfo.xml; do
  [ ! -e "$left" ] || { echo "$left is left after purge"; exit 1; }
done
echo "the package passed lintian, installed, ran, and left nothing behind"

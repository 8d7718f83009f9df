#!/usr/bin/env bash
# Builds the Debian package (scripts/build-package.sh) and checks it as a Debian developer would:
# two builds from different folders (one without .git) give the same packages, lintian passes with no error and no
# warning, the metadata validates, the debug symbols are in their own package, apt installs it, the
# run paths of every ELF file are the ones meant and the libraries resolve, the installed tapbox
# runs headless and with a display that does not exist, and purging the package leaves nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh lintian appstream desktop-file-utils binutils lilv-utils
sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)

deb=$(scripts/build-package.sh | tail -1)
ddeb=$(ls build/package/keyshaper-dbgsym_*.ddeb)
echo "package: $deb, debug symbols: $ddeb"

echo "--- reproducible"
# The same commit built in another folder, from a tree without .git (as git archive or a release
# tarball gives it), gives the same bytes.
elsewhere=$(mktemp -d)
mkdir "$elsewhere/keyshaper"
git archive HEAD | tar -x -C "$elsewhere/keyshaper"
[ -z "$(git status --porcelain)" ] || echo "(uncommitted changes are not in the second build)"
(cd "$elsewhere/keyshaper" && scripts/build-package.sh >/dev/null)
for built in "$deb" "$ddeb"; do
  if ! cmp "$built" "$elsewhere/keyshaper/$built"; then
    echo "$built differs when built in $elsewhere"; exit 1
  fi
done
rm -rf "$elsewhere"
echo "the packages built in two folders, one without .git, are identical"
dpkg-deb --info "$ddeb" | grep -q "Package: keyshaper-dbgsym" && echo "the debug symbols are in keyshaper-dbgsym"
ar t "$deb" | grep -qx data.tar.xz && echo "the data archive is xz"
dpkg-deb --info "$deb" | grep -E "Package|Version|Depends|Recommends|Homepage|Maintainer"

echo "--- lintian"
# Infos kept are explained in the package's lintian overrides (the debug package's one info among
# them, since that package may hold nothing but symbols); errors and warnings fail.
lintian --fail-on error,warning --display-info "$deb"
# lintian knows the debug package by its name; the file it is given must end in .deb.
lintable=$(mktemp -d)/$(basename "${ddeb%.ddeb}").deb
cp "$ddeb" "$lintable"
lintian --fail-on error,warning --display-info "$lintable"
rm -rf "$(dirname "$lintable")"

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
# Every ELF file the package holds, with the run path it is meant to have (none for the plugin).
while read -r file; do
  case "$file" in
    /usr/bin/tapbox) check_runpath "$file" "\$ORIGIN/../lib/$multiarch/keyshaper" ;;
    "$private"/*) check_runpath "$file" "\$ORIGIN" ;;
    *) check_runpath "$file" "" ;;
  esac
done < <(dpkg -L keyshaper | while read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && head -c4 "$f" | grep -q ELF && echo "$f"; done)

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

#!/usr/bin/env bash
# Installs the package built by scripts/build-package.sh on a pristine Debian 12 system (a minbase
# debootstrap in build/pristine, from the machine's own apt sources), without recommends, then
# runs the installed tapbox headless as root and as an ordinary user, and purges it. The chroot is
# removed at the end; KEEP_PRISTINE=1 keeps it for the next run. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh debootstrap
root=$PWD/build/pristine
# Built afresh: a package left from an earlier build would test old code.
deb=$(scripts/build-package.sh | tail -1)
# The machine's first Debian archive (not the security one), as apt knows it from its sources.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null | grep -v -m1 security || true)
if [ -z "$mirror" ]; then
  echo "no Debian archive in this machine's apt sources (apt-get indextargets lists none)" >&2
  exit 1
fi
[ -x "$root/usr/bin/apt-get" ] || debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
# The chroot's apt reads what this machine's does, keys included.
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list* "$root/etc/apt/" 2>/dev/null || true
[ -d /etc/apt/trusted.gpg.d ] && cp -a /etc/apt/trusted.gpg.d/. "$root/etc/apt/trusted.gpg.d/"
cp "$deb" "$root/tmp/keyshaper.deb"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
# apt's terminal log wants a pseudo-terminal ("Can not write log (Is /dev/pts mounted?)").
mkdir -p "$root/dev/pts"
mountpoint -q "$root/dev/pts" || mount -t devpts devpts "$root/dev/pts"
leave() {
  umount "$root/dev/pts" || true
  umount "$root/proc" || true
  if [ "${KEEP_PRISTINE:-0}" != 1 ] && ! mountpoint -q "$root/proc" && ! mountpoint -q "$root/dev/pts"; then
    rm -rf --one-file-system "$root"
  fi
}
trap leave EXIT

chroot "$root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/keyshaper.deb' \
  | grep -c '^Setting up' | sed 's/$/ packages set up/'
cat > "$root/tmp/run-tapbox.sh" <<'RUN'
#!/bin/sh
set -e
config=$(mktemp -d)
cd "$config"
env -u DISPLAY -u WAYLAND_DISPLAY KEYSHAPER_MIDI=virtual XDG_CONFIG_HOME="$config" tapbox 2> "$config/stderr" &
pid=$!
i=0
while [ $i -lt 100 ] && ! grep -q "MIDI backend" "$config/stderr"; do sleep 0.1; i=$((i + 1)); done
kill -TERM $pid
status=0; wait $pid || status=$?
cat "$config/stderr"
[ $status -eq 0 ] && grep -q "velfile=sx-p20.vel" "$config/keyshaper/Kshape.ini"
echo "ran and ended as $(id -un)"
RUN
chmod 755 "$root/tmp/run-tapbox.sh"
chroot "$root" sh -c 'id player >/dev/null 2>&1 || useradd -m player; /tmp/run-tapbox.sh && su player -c /tmp/run-tapbox.sh'
chroot "$root" sh -c 'set -e
apt-get purge -y -qq keyshaper >/dev/null
if dpkg -s keyshaper >/dev/null 2>&1; then echo "keyshaper is still installed after the purge" >&2; exit 1; fi
for d in /usr/bin/tapbox /usr/lib/*/keyshaper /usr/share/keyshaper /usr/share/doc/keyshaper; do
  if [ -e "$d" ]; then echo "the purge left $d" >&2; exit 1; fi
done'
echo "installed, ran and purged on a pristine Debian 12"

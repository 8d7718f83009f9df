#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet. Runs apt-get
# as root, or through sudo when sudo may be used without a question; otherwise prints the lines to
# run as root and stops.
set -euo pipefail

missing=()
for package in "$@"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue  # each package once
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo installed is not sudo allowed: a user outside sudoers, or one asked for a password here.
  if ! command -v sudo >/dev/null || ! sudo -n true 2>/dev/null; then
    echo "These Debian packages are missing, and installing them needs root. Run as root:" >&2
    echo "  apt-get update" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo -n)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet. Runs apt-get
# as root, or through sudo for a user who may run apt-get with it (asking the password as sudo
# does, when there is a terminal to ask on); otherwise prints the lines to run as root and stops.
set -euo pipefail

missing=()
for package in "$@"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue  # each package once
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

cannot() {
  echo "These Debian packages are missing, and installing them needs root ($1). Run as root:" >&2
  echo "  apt-get update" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || cannot "sudo is not installed"
  if ! sudo -n true 2>/dev/null; then
    # sudo wants a password: ask it where the user can answer, never on a pipe or in the dark.
    { : </dev/tty; } 2>/dev/null || cannot "sudo needs a password and there is no terminal to ask it on"
    echo "Installing ${missing[*]} needs root: sudo asks for your password."
    sudo -v </dev/tty || cannot "sudo did not accept the password"
  fi
  # Being in sudoers is not being allowed apt-get.
  sudo -n -l apt-get >/dev/null 2>&1 || cannot "sudo does not let $(id -un) run apt-get"
  sudo=(sudo -n)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Builds the Debian package build/package/keyshaper_<version>_<arch>.deb with CPack, and its
# debug symbols as keyshaper-dbgsym_<version>_<arch>.ddeb, compiled with the distribution's flags
# and hardening (as dpkg-buildflags gives them). The same sources give the same packages wherever
# they are built, from a clone or a tree without .git: no path of the build in the files, every
# file time the latest changelog entry's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${build_packages[@]}" dpkg-dev file

export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+all"
# Every time in the packages is the date of the latest changelog entry, as in Debian's own builds:
# a clone and a tree without its history (git archive, a release tarball) give the same bytes.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' docs/changelog | head -1)" +%s)
export SOURCE_DATE_EPOCH
cppflags=$(dpkg-buildflags --get CPPFLAGS)
# The folder the sources are in leaves no trace in the objects, their debug symbols or build ids.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$PWD=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Build type None: the flags are the distribution's alone (-O2 -g, not the Release -O3).
# Linked with the installed run paths from the start: a build-tree path, rewritten at install,
# would still have gone into the build ids.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/package -j 2
rm -f build/package/keyshaper_*.deb build/package/keyshaper-dbgsym_*.ddeb
(cd build/package && cpack -G DEB >/dev/null)
# CPack writes the debug package's checksums with the build folder's absolute paths; dpkg reads
# them relative to the root, and the folder must leave no trace.
ddeb=$(ls build/package/keyshaper-dbgsym_*.ddeb)
raw=$(mktemp -d)
dpkg-deb -R "$ddeb" "$raw/root"
sed -i 's|  .*/keyshaper-[^/]*-dbgsym/|  |' "$raw/root/DEBIAN/md5sums"
# Its changelog and copyright are the program's: the documents folder is a link to the program's,
# which Debian allows a package that depends on that very version of the program.
version=$(sed -n 's/^Version: //p' "$raw/root/DEBIAN/control")
sed -i '/^Depends:/d' "$raw/root/DEBIAN/control"
sed -i "/^Version:/a Depends: keyshaper (= $version)" "$raw/root/DEBIAN/control"
mkdir -p "$raw/root/usr/share/doc"
ln -sfn keyshaper "$raw/root/usr/share/doc/keyshaper-dbgsym"
touch -h -d "@$SOURCE_DATE_EPOCH" "$raw/root/usr/share/doc/keyshaper-dbgsym" "$raw/root/usr/share/doc"
dpkg-deb --root-owner-group -Zxz -b "$raw/root" "$ddeb" >/dev/null
rm -rf "$raw"
ls build/package/keyshaper-dbgsym_*.ddeb
ls build/package/keyshaper_*.deb

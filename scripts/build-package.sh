#!/usr/bin/env bash
# Builds the Debian package build/package/keyshaper_<version>_<arch>.deb with CPack, compiled with
# the distribution's flags and hardening (as dpkg-buildflags gives them) and stripped.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-packages.sh "${build_packages[@]}" dpkg-dev file

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Build type None: the flags are the distribution's alone (-O2 -g, not the Release -O3).
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/package -j 2
rm -f build/package/keyshaper_*.deb
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/keyshaper_*.deb

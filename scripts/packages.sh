# The Debian packages that building and running Keyshaper need; sourced by the scripts.
build_packages=(cmake g++ make pkg-config git qt6-base-dev qt6-tools-dev qt6-l10n-tools libjack-jackd2-dev libasound2-dev lv2-dev liblo-dev)
run_packages=(jackd2 libqt6widgets6 liblo7 fonts-dejavu-core fonts-liberation2 fonts-ipafont-gothic qt6-translations-l10n)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev jackd2 xvfb xauth binutils liblilv-dev lilv-utils serdi sordi jalv
  fluidsynth timgm6mb-soundfont ardour gdb stress-ng x11-utils fuse3 python3-fusepy)

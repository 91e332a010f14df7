#!/usr/bin/env bash
# Builds Kestrofon's Debian packages: configures BUILD_DIR (default build/) to
# put the modules where Debian keeps them, builds the programs, and runs
# `cpack -G DEB`. Prints the player's package's path (the build's progress goes
# to standard error); kestrofon-ffmpeg, which plays AAC, lies beside it.
# Install both with
#   sudo apt install ./build/package/kestrofon_*.deb ./build/package/kestrofon-ffmpeg_*.deb
# Needs the run role's packages (dpkg-dev among them) and file; the test role
# of scripts/install-deps.sh has them all.
# Usage: package.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build}
for tool in dpkg-architecture dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null ||
    { echo "package: $tool is missing: install dpkg-dev and file (scripts/install-deps.sh test)" >&2; exit 2; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" >/dev/null
cmake --build "$build" --target kestrofon kestrofon-info kestrofon-mci kestrofon-paneld kestrofon-id3v2 kestrofon-ffmpeg \
  kestrofon_docs >&2
rm -f "$build"/package/kestrofon_*.deb "$build"/package/kestrofon-ffmpeg_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
realpath "$build"/package/kestrofon_*.deb

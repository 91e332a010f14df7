#!/usr/bin/env bash
# Installs what running needs, builds the player and its tools, and runs
# Kestrofon. With a display, the player starts on it. Without one, it runs on
# a virtual display against a private sound server and the panel simulator,
# plays the demo track for a few seconds, prints what it shows and saves a
# screenshot.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh run
# The tests and benchmarks need more packages (install-deps.sh test); scripts/test.sh builds them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROFON_BUILD_TESTS=OFF \
  -DKESTROFON_BUILD_BENCH=OFF >/dev/null
cmake --build build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/kestrofon
fi
exec scripts/with-sound-server.sh scripts/headless-demo.sh "$top/build/kestrofon-screenshot.png"

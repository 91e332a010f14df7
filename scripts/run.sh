#!/usr/bin/env bash
# Installs everything, builds, and runs Kestrofon. With a display, the player
# starts on it. Without one, it runs on a virtual display against a private
# sound server and the panel simulator, plays the demo track for a few
# seconds, prints what it shows and saves a screenshot.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/kestrofon
fi
exec scripts/with-sound-server.sh scripts/headless-demo.sh "$top/build/kestrofon-screenshot.png"

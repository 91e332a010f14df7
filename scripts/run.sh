#!/usr/bin/env bash
# Installs everything, builds, and runs Kestrofon.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/bin/kestrofon-info res/demo/demo.mp3

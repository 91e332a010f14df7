#!/usr/bin/env bash
# The player on a virtual display: a scratch playlist holding the demo track,
# the panel simulator (its log shows the panel traffic), a few seconds of
# playback, then what the player shows and a screenshot; then the same at a
# device pixel ratio of 2 (QT_SCALE_FACTOR=2 on a 1280-pixel-wide screen, where both windows are kept on it), saved
# beside it as SCREENSHOT-2x.png.
# Usage (inside with-sound-server.sh): headless-demo.sh SCREENSHOT.png
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${KESTROFON_BIN_DIR:-$top/build/bin}
shot=${1:?usage: headless-demo.sh SCREENSHOT.png}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-demo.XXXXXX")
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' "$top/res/demo/demo.mp3" > "$XDG_DATA_HOME/kestrofon/MP3List.m3u"

"$bin/kestrofon-paneld" --simulate --log < /dev/null > "$scratch/panel.log" 2>&1 &
daemon=$!
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done

echo "Kestrofon on a virtual display, playing res/demo/demo.mp3:"
xvfb-run -a -s "-screen 0 1280x400x24" "$bin/kestrofon-snapshot" --seconds 3 --screenshot "$shot"
echo "The same at a device pixel ratio of 2:"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1280x800x24" "$bin/kestrofon-snapshot" --seconds 3 \
  --screenshot "${shot%.png}-2x.png"
echo "Panel traffic (kestrofon-paneld --simulate --log), last lines:"
tail -n 8 "$scratch/panel.log" | sed 's/^/  /'

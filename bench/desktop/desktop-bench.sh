#!/usr/bin/env bash
# Times playerctl next and a second start with a file against a player on a
# private session bus, a virtual display and the test sound server, twice: with
# two 4-minute files (a song) and with two 60-minute files, whose opening walks
# and scans an hour of frames. Usage: bench/desktop/desktop-bench.sh [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${KESTROFON_BIN_DIR:-$top/build/bin}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-desktop-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
for seconds in 240 3600; do
  for name in a b; do
    sox -n -r 44100 -c 2 -t wav - synth "$seconds" sine 440 vol 0.05 2>/dev/null | lame --quiet -b 128 - "$scratch/$name.mp3"
  done
  echo "== two files of $((seconds / 60)) minutes"
  xvfb-run -a -s "-noreset -screen 0 1280x1024x24" "$top/scripts/with-sound-server.sh" dbus-run-session -- \
    "$bin/desktop_bench" "$scratch/a.mp3" "$scratch/b.mp3" "$bin/kestrofon" "${1:-10}" || status=1
done
exit $status

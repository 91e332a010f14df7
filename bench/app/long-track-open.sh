#!/usr/bin/env bash
# How long the player's window waits when the next track is hours long: NextTrack between two HOURS-long
# files (one encoded minute, repeated), with the files opened in the background as the player does, then on
# the window's thread as before, for comparison. Prints how long NextTrack held the window's thread and when
# the first sample reached the output, with the files in the page cache, and then, where this may drop the
# page cache (root), read from the disk. The window's goal: under 100 ms whatever the file.
# Usage: bench/app/long-track-open.sh [BUILD_DIR] [HOURS] [ROUNDS]   (default: build, 10, 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
hours=${2:-10}
rounds=${3:-5}
cmake --build "$build" --target next_track_bench >/dev/null
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-long.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

sox -n -r 44100 -c 2 -b 16 "$tmp/minute.wav" synth 60 sine 220-880 sine 330 pinknoise remix - gain -9 2>/dev/null
lame --quiet --noreplaygain -t -b 128 --cbr "$tmp/minute.wav" "$tmp/minute.mp3"
for _ in $(seq 60); do cat "$tmp/minute.mp3"; done > "$tmp/hour.mp3"
for _ in $(seq "$hours"); do cat "$tmp/hour.mp3"; done > "$tmp/a.mp3"
cp "$tmp/a.mp3" "$tmp/b.mp3"
cat "$tmp/a.mp3" "$tmp/b.mp3" > /dev/null # warm: the cost measured is the scan, not the disk
echo "two files of $hours h, $(du -m "$tmp/a.mp3" | cut -f1) MB each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
export XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen
for opening in background caller; do
  KESTROFON_BENCH_OPENING=$opening "$build/bin/next_track_bench" "$tmp/a.mp3" "$tmp/b.mp3" "$rounds" |
    grep -E "^NextTrack" || true
done

if [ -w /proc/sys/vm/drop_caches ]; then
  echo "read from the disk: the page cache dropped before each of $rounds runs of one NextTrack"
  for opening in background caller; do
    for _ in $(seq "$rounds"); do
      sync
      echo 3 > /proc/sys/vm/drop_caches
      KESTROFON_BENCH_OPENING=$opening "$build/bin/next_track_bench" "$tmp/a.mp3" "$tmp/b.mp3" 1 |
        grep -E "^NextTrack" || true
    done
  done
fi

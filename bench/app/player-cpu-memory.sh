#!/usr/bin/env bash
# The player's CPU and memory while it plays, with its window shown on a
# virtual display, against "mpg123 -o alsa" on the same 60-minute file into the
# same sound server, measured side by side in three rounds (the title scrolls
# and the time readout repaints every second meanwhile); then the NextTrack
# and seek latencies and the cost of one readout paint.
# Goals: CPU at most 2x mpg123's; resident memory under 40 MB; NextTrack to the
# first sample under 50 ms; a release on the time readout to the first sample
# under 20 ms; one readout paint under 0.5 ms.
# Usage: bench/app/player-cpu-memory.sh [BUILD_DIR] [SECONDS]   (default: build, 30)
# Starts its own sound server and virtual display. Exits 1 when a goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
seconds=${2:-30}
if [ -z "${KESTROFON_BENCH_INNER:-}" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrofon kestrofon-paneld next_track_bench seek_bench readout_paint_bench \
    minimal_window_bench wake_cost_bench >/dev/null
  KESTROFON_BENCH_INNER=1 exec "$top/scripts/with-sound-server.sh" "$0" "$build" "$seconds"
fi

bin="$build/bin"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# 60 minutes of 128 kbit/s CBR: one encoded minute, repeated.
sox -n -r 44100 -c 2 -b 16 "$tmp/minute.wav" synth 60 sine 220-880 sine 330 pinknoise remix - gain -9 2>/dev/null
lame --quiet --noreplaygain -t -b 128 --cbr "$tmp/minute.wav" "$tmp/minute.mp3"
for _ in $(seq 60); do cat "$tmp/minute.mp3"; done > "$tmp/hour.mp3"
cp "$tmp/hour.mp3" "$tmp/hour2.mp3"
cat "$tmp/hour.mp3" "$tmp/hour2.mp3" > /dev/null

export XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' "$tmp/hour.mp3" > "$XDG_DATA_HOME/kestrofon/MP3List.m3u"

mkfifo "$tmp/keys"
"$bin/kestrofon-paneld" --simulate < "$tmp/keys" > "$tmp/panel.log" 2>&1 &
pids+=($!)
exec 3> "$tmp/keys"
Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

"$bin/kestrofon" > "$tmp/player.out" 2>&1 &
player=$!
pids+=($player)
sleep 1
echo play >&3 # the panel's play key
sleep 3
# The yardstick: a minimal Qt program that only scrolls a title of the same
# size at the same pace through the toolkit's own repaint, sending plain X
# images (the player draws its steps from a copy kept by the X server).
QT_XCB_NO_MITSHM=1 "$bin/minimal_window_bench" --scroll > /dev/null 2>&1 &
yardstick=$!
pids+=($yardstick)

# Wake-ups dominate both programs' CPU, and what one costs swings with how idle
# the machine is: three rounds side by side, each printed, judged on the median.
rounds=3
samples=()
for round in $(seq $rounds); do
  mpg123 -q -o alsa "$tmp/hour2.mp3" > /dev/null 2>&1 &
  mpg=$!
  pids+=($mpg)
  sleep 1
  p0=$(cpu_ticks $player)
  m0=$(cpu_ticks $mpg)
  y0=$(cpu_ticks $yardstick)
  sleep "$seconds"
  p1=$(cpu_ticks $player)
  m1=$(cpu_ticks $mpg)
  y1=$(cpu_ticks $yardstick)
  rss=$(rss_kb $player)
  mpg_rss=$(rss_kb $mpg)
  kill $mpg 2>/dev/null || true
  wait $mpg 2>/dev/null || true
  samples+=("$p0 $p1 $m0 $m1 $y0 $y1")
done

status=0
python3 - "$hz" "$seconds" "$rss" "$mpg_rss" "${samples[@]}" <<'PY' || status=1
import statistics, sys
hz, secs, rss, mrss = map(float, sys.argv[1:5])
ratios = []
for i, sample in enumerate(sys.argv[5:], 1):
    p0, p1, m0, m1, y0, y1 = map(float, sample.split())
    player, mpg, yard = (p1 - p0) / hz, (m1 - m0) / hz, (y1 - y0) / hz
    ratio = player / mpg if mpg > 0 else float('inf')
    ratios.append(ratio)
    print(f"round {i}: over {secs:.0f} s of playback: kestrofon {player:.2f} s, mpg123 -o alsa {mpg:.2f} s: {ratio:.2f}x; "
          f"a minimal Qt program scrolling a title alone: {yard:.2f} s")
ratio = statistics.median(ratios)
print(f"CPU while playing, median of {len(ratios)} rounds: {ratio:.2f}x mpg123 -o alsa (goal: at most 2x)")
print(f"Resident memory while playing: kestrofon {rss / 1024:.1f} MB (goal: under 40 MB), mpg123 {mrss / 1024:.1f} MB")
sys.exit(0 if ratio <= 2.0 and rss < 40 * 1024 else 1)
PY
kill -TERM $player 2>/dev/null || true
wait $player 2>/dev/null || true
# What the marquee's fifty wake-ups a second cost on this machine before any
# drawing: a bare wake-up, and one that hands a step's requests to a sleeping
# process (the X server).
"$bin/wake_cost_bench" 5

echo
QT_QPA_PLATFORM=offscreen "$bin/next_track_bench" "$tmp/hour.mp3" "$tmp/hour2.mp3" 10 || status=1
echo
QT_QPA_PLATFORM=offscreen "$bin/seek_bench" "$tmp/hour.mp3" 20 | tail -n 1 || status=1
echo
QT_QPA_PLATFORM=offscreen "$bin/readout_paint_bench" || status=1
exit $status

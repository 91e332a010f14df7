#!/usr/bin/env bash
# Start-up of the player against a minimal Qt Widgets program that shows one
# window of the same size, side by side on one virtual display: the time from
# starting the program to its window being shown (mapped and viewable), and
# the resident memory 3 seconds later. The two alternate, ROUNDS times each;
# medians are reported. A third program alternates with them for reference:
# the minimal one after laying out a line of text and reading the master
# volume, which the player's first frame needs (startup_floor_bench).
# Goals: the player's time at most 1.5x the minimal program's; its resident
# memory at most 35 MB.
# Usage: bench/app/startup-memory.sh [BUILD_DIR] [ROUNDS]   (default: build, 7)
# Starts its own sound server and virtual display. Exits 1 when a goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-7}
if [ -z "${KESTROFON_BENCH_INNER:-}" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrofon kestrofon-paneld minimal_window_bench startup_floor_bench window_map_wait >/dev/null
  KESTROFON_BENCH_INNER=1 exec "$top/scripts/with-sound-server.sh" "$0" "$build" "$rounds"
fi

bin="$build/bin"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-startup.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' "$top/res/demo/demo.mp3" > "$XDG_DATA_HOME/kestrofon/MP3List.m3u"

"$bin/kestrofon-paneld" --simulate < /dev/null > "$tmp/panel.log" 2>&1 &
pids+=($!)
# -noreset: between two programs the display has no client, and a server that resets whenever its last client
# leaves drops the connections that arrive meanwhile: the next stopwatch or program would fail to start.
Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"

now_ms() { date +%s%3N; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# Runs one program until its window named $2 is mapped; prints "ms rss_kb". The stopwatch listens on the
# display before the program starts and waits for the server's notice, so no polling competes with the program.
measure() {
  local program=$1 title=$2 start pid waiter shown=""
  "$bin/window_map_wait" "$title" 10000 > "$tmp/map" 2>&1 &
  waiter=$!
  for _ in $(seq 500); do [ -s "$tmp/map" ] && break; sleep 0.01; done
  start=$(now_ms)
  "$program" > "$tmp/program.out" 2>&1 &
  pid=$!
  wait -n "$waiter" "$pid" || true
  if kill -0 "$waiter" 2>/dev/null; then
    kill "$waiter" 2>/dev/null || true # the program ended first
    wait "$waiter" 2>/dev/null || true
  elif [ "$(head -n1 "$tmp/map")" = ready ]; then
    shown=$(sed -n 2p "$tmp/map")
  fi
  [ -n "$shown" ] && sleep 3
  local rss status=0
  rss=$(rss_kb "$pid" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || status=$?
  if [ -z "$shown" ] || [ -z "$rss" ]; then
    echo "never shown, or ended within 3 s (exit status $status): $program" >&2
    sed 's/^/  | /' "$tmp/program.out" "$tmp/map" >&2
    return 1
  fi
  echo "$((shown - start)) $rss"
}

: > "$tmp/results"
for _ in $(seq "$rounds"); do
  echo "minimal $(measure "$bin/minimal_window_bench" Minimal)" >> "$tmp/results"
  echo "kestrofon $(measure "$bin/kestrofon" Kestrofon)" >> "$tmp/results"
  echo "floor $(measure "$bin/startup_floor_bench" Minimal)" >> "$tmp/results"
  tail -n 3 "$tmp/results" | tr "\n" " " >&2; echo >&2
done

python3 - "$tmp/results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
lost = [r[0] for r in rows if len(r) < 3]
rows = [r for r in rows if len(r) >= 3]
for name in lost:
    print(f"a round of {name} never showed its window (left out of the medians)")
def median(name, column):
    return statistics.median(float(r[column]) for r in rows if r[0] == name)
mt, kt = median('minimal', 1), median('kestrofon', 1)
mr, kr = median('minimal', 2) / 1024, median('kestrofon', 2) / 1024
n = sum(1 for r in rows if r[0] == 'kestrofon')
ft = median('floor', 1)
print(f"Start to first shown window (median of {n}): kestrofon {kt:.0f} ms, minimal Qt Widgets program "
      f"{mt:.0f} ms: {kt / mt:.2f}x (goal: at most 1.5x)")
print(f"For reference, the minimal program after one line of text and a master volume reading: {ft:.0f} ms: "
      f"{ft / mt:.2f}x the minimal program; the player takes {kt - ft:.0f} ms more")
print(f"Resident memory 3 s after start: kestrofon {kr:.1f} MB, minimal program {mr:.1f} MB (goal: at most 35 MB)")
sys.exit(0 if kt <= 1.5 * mt and kr <= 35 and not lost else 1)
PY

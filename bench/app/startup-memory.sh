#!/usr/bin/env bash
# Start-up of the player against a minimal Qt Widgets program that shows one
# window of the same size, side by side on one virtual display, with a session
# bus and a sound server of their own as on a desktop:
#   - the time from starting the program to its window being shown (mapped
#     and viewable), and the resident memory 3 seconds later, split by what
#     holds it (/proc/PID/smaps: the heap, each library, other files);
#   - the moments of each start, from the programs' own log
#     (KESTROFON_STARTUP_TRACE): when each phase ended, and what the window's
#     thread did meanwhile: ran (CPU), stood ready while the machine was busy
#     (queued), or waited for something (the rest: a lock, a reply, a page
#     from the disk), with its count of waits;
#   - for the player also a start with a track named on its command line, to
#     the first paint of that track's title.
# The programs alternate, ROUNDS times each, and medians are reported; the
# load average is printed with every table, as a busy machine stretches every
# time but the CPU and the count of waits. A third program alternates with
# them for reference: the minimal one after laying out a line of text and
# reading the master volume (startup_floor_bench).
# Goals: the player's window at most 2x the minimal program's time; its
# resident memory at most 15 MB above the minimal program's.
# Usage: bench/app/startup-memory.sh [BUILD_DIR] [ROUNDS]   (default: build, 7)
# Starts its own sound server, session bus and virtual display. Exits 1 when a goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-7}
if [ -z "${KESTROFON_BENCH_INNER:-}" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrofon kestrofon-paneld minimal_window_bench startup_floor_bench window_map_wait >/dev/null
  bus=()
  if command -v dbus-run-session >/dev/null; then
    bus=(dbus-run-session --)
  else
    echo "no dbus-run-session: the programs start without a session bus" >&2
  fi
  KESTROFON_BENCH_INNER=1 exec "${bus[@]}" "$top/scripts/with-sound-server.sh" "$0" "$build" "$rounds"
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

export XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
demo="$top/res/demo/demo.mp3"
list="$XDG_DATA_HOME/kestrofon/MP3List.m3u"

"$bin/kestrofon-paneld" --simulate < /dev/null > "$tmp/panel.log" 2>&1 &
pids+=($!)
# -noreset: between two programs the display has no client, and a server that resets whenever its last client
# leaves drops the connections that arrive meanwhile: the next stopwatch or program would fail to start.
Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/display")"
export KESTROFON_STARTUP_TRACE=1

now_us() { date +%s%6N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Runs one program until its window named $2 is mapped, keeps it 3 s, and prints "ms rss_kb"; its start-up
# log goes to $tmp/log/$3.N with the launch time on its first line, its memory split to $tmp/smaps/$3.N. The
# stopwatch listens on the display before the program starts and waits for the server's notice, so no polling
# competes with the program.
measure() {
  local program=$1 title=$2 kind=$3 start pid waiter shown=""
  "$bin/window_map_wait" "$title" 10000 > "$tmp/map" 2>&1 &
  waiter=$!
  for _ in $(seq 500); do [ -s "$tmp/map" ] && break; sleep 0.01; done
  start=$(now_us)
  echo "launched $start" > "$tmp/log/$kind.$round"
  "$program" >> "$tmp/log/$kind.$round" 2>&1 &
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
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && python3 "$top/bench/app/smaps_split.py" --save "$tmp/smaps/$kind.$round" "$kind=$pid" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || status=$?
  if [ -z "$shown" ] || [ -z "$rss" ]; then
    echo "never shown, or ended within 3 s (exit status $status): $program" >&2
    sed 's/^/  | /' "$tmp/log/$kind.$round" "$tmp/map" >&2
    return 1
  fi
  echo "$((shown - start / 1000)) $rss"
}

# The player with the demo track named on its command line and an empty list, until it has painted the track's
# title (at most 10 s); its log goes to $tmp/log/title.N.
title_start() {
  local pid
  : > "$list"
  local start
  start=$(now_us)
  echo "launched $start" > "$tmp/log/title.$round"
  "$bin/kestrofon" "$demo" >> "$tmp/log/title.$round" 2>&1 &
  pid=$!
  for _ in $(seq 1000); do grep -q ' track-title-shown$' "$tmp/log/title.$round" && break; sleep 0.01; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$tmp/log" "$tmp/smaps"
: > "$tmp/results"
echo "load average at the start: $(load)"
for round in $(seq "$rounds"); do
  printf '%s\r\n' "$demo" > "$list" # a one-entry list
  echo "minimal $(measure "$bin/minimal_window_bench" Minimal minimal)" >> "$tmp/results"
  echo "kestrofon $(measure "$bin/kestrofon" Kestrofon kestrofon)" >> "$tmp/results"
  echo "floor $(measure "$bin/startup_floor_bench" Minimal floor)" >> "$tmp/results"
  title_start
  echo "$(tail -n 3 "$tmp/results" | tr "\n" " ")load $(load)" >&2
done
echo "load average at the end: $(load)"

status=0
python3 - "$tmp" <<'PY' || status=1
import glob, os, statistics, sys
tmp = sys.argv[1]
rows = [line.split() for line in open(os.path.join(tmp, "results"))]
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
print()
print(f"Start to first shown window (median of {n}): kestrofon {kt:.0f} ms, minimal Qt Widgets program "
      f"{mt:.0f} ms: {kt / mt:.2f}x (goal: at most 2x)")
print(f"For reference, the minimal program after one line of text and a master volume reading: {ft:.0f} ms: "
      f"{ft / mt:.2f}x the minimal program")
print(f"Resident memory 3 s after start: kestrofon {kr:.1f} MB, minimal program {mr:.1f} MB: {kr - mr:.1f} MB "
      f"above it (goal: at most 15 MB above)")

# The phases: each log line is "kestrofon-startup WALL_US CPU_US QUEUED_US SWITCHES NAME".
def phases(path):
    lines = open(path, errors="replace").read().splitlines()
    launched = int(lines[0].split()[1])
    marks = []
    for line in lines[1:]:
        f = line.split()
        if len(f) == 6 and f[0] == "kestrofon-startup":
            marks.append((f[5], (int(f[1]) - launched) / 1000, int(f[2]) / 1000, int(f[3]) / 1000, int(f[4])))
    return marks
print()
print("Phases: median ms from launch to the end of each; over the phase, the window thread's CPU, time queued")
print("behind other programs, time waiting for something (the rest) and its count of waits")
for kind in ("minimal", "kestrofon", "title"):
    runs = [phases(p) for p in sorted(glob.glob(os.path.join(tmp, "log", kind + ".*")))]
    runs = [r for r in runs if r]
    if not runs:
        continue
    names = list(dict.fromkeys(m[0] for r in runs for m in r))
    label = {"minimal": "minimal Qt program", "kestrofon": "kestrofon, one-entry list",
             "title": "kestrofon TRACK (empty list): to the track's title"}[kind]
    print(f"  {label} ({len(runs)} runs)")
    print(f"    {'phase':<22}{'ends at':>9}{'cpu':>8}{'queued':>8}{'waiting':>9}{'waits':>7}")
    for name in names:
        ends, cpu, queued, waiting, waits = [], [], [], [], []
        for r in runs:
            at = [i for i, m in enumerate(r) if m[0] == name]
            if not at:
                continue
            i = at[0]
            m = r[i]
            # Before main() the loader runs: measured from the launch, with the CPU and queue of the thread so far.
            p = r[i - 1] if i > 0 else (None, 0.0, 0.0, 0.0, 0)
            ends.append(m[1])
            cpu.append(m[2] - p[2])
            queued.append(m[3] - p[3])
            waiting.append(max(0.0, (m[1] - p[1]) - (m[2] - p[2]) - (m[3] - p[3])))
            waits.append(m[4] - p[4])
        med = statistics.median
        print(f"    {name:<22}{med(ends):9.1f}{med(cpu):8.1f}{med(queued):8.1f}{med(waiting):9.1f}{med(waits):7.0f}")

# What the user waits for after the window: the master volume in its readout, a track's title.
def gap(kind, later, earlier="first-paint"):
    gaps = []
    for p in sorted(glob.glob(os.path.join(tmp, "log", kind + ".*"))):
        at = {m[0]: m[1] for m in phases(p)}
        if later in at and (earlier is None or earlier in at):
            gaps.append(at[later] - (at[earlier] if earlier else 0.0))
    return statistics.median(gaps) if gaps else None
volume = gap("kestrofon", "volume-shown")
title = gap("title", "track-title-shown", None)
print()
if volume is not None:
    print(f"The volume readout's value is drawn {volume:.1f} ms after the window's first paint (median; goal: "
          f"within 100 ms)")
if title is not None:
    print(f"A track named on the command line has its title drawn {title:.0f} ms after the launch (median)")
sys.exit(0 if kt <= 2 * mt and kr - mr <= 15 and not lost and (volume is None or volume <= 100) else 1)
PY
echo
echo "Resident memory 3 s after start, by what holds it (medians):"
python3 "$top/bench/app/smaps_split.py" --table "$tmp"/smaps/minimal.* "$tmp"/smaps/kestrofon.* | sed 's/^/  /'
echo "load average: $(load)"
exit $status

#!/usr/bin/env bash
# Times kestrofon-info against reading the file once and against the peers
# that also walk every frame, on a 60-minute 128 kbit/s MP3 in a scratch
# folder, with a warm page cache, whole processes side by side in one
# hyperfine run.
# Goal: kestrofon-info takes at most 1.5x the plain read (cat) and is at
# least 2x faster than the fastest peer (mp3info -x -F, ffprobe -count_packets).
# Needs sox, lame, mp3info, ffmpeg, hyperfine (scripts/install-deps.sh).
# Usage: bench/trackinfo/info-vs-peers.sh [BUILD_DIR]   (default: build)
# Exits 1 when the goal is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
for tool in sox lame mp3info ffprobe hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "info-vs-peers: $tool is missing (run scripts/install-deps.sh)" >&2; exit 2; }
done

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kestrofon-info >/dev/null
info="$build/bin/kestrofon-info"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One minute of synthetic music (a chord over a sweep, a little noise),
# encoded once and repeated: 60 minutes of 128 kbit/s CBR frames.
sox -n -r 44100 -c 2 -b 16 "$tmp/minute.wav" synth 60 sine 220-880 sine 330 pinknoise remix - gain -9 2>/dev/null
lame --quiet --noreplaygain -t -b 128 --cbr "$tmp/minute.wav" "$tmp/minute.mp3"
for _ in $(seq 60); do cat "$tmp/minute.mp3"; done >"$tmp/hour.mp3"
# An ID3v1 tag at the end, as on most files (mp3info also exits non-zero without one).
python3 -c 'import sys; sys.stdout.buffer.write(b"TAG" + b"One Hour".ljust(30, b"\0") + bytes(94) + b"\x34")' \
  >>"$tmp/hour.mp3"
file="$tmp/hour.mp3"

echo "File: $(stat -c %s "$file") bytes"
"$info" "$file" | grep -E '^(# of frames|Length|Bitrate):'
echo "ffprobe packets: $(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$file")"
echo

cat "$file" >/dev/null # warm the page cache; hyperfine's warm-up runs keep it warm
hyperfine --warmup 3 --min-runs 30 --style basic --export-json "$tmp/times.json" \
  -n kestrofon-info "$info $file" \
  -n cat "cat $file > /dev/null" \
  -n "mp3info -x -F" "mp3info -x -F $file" \
  -n "ffprobe -count_packets" "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 $file"

# Medians: the machine may be shared, and the median shrugs off the odd
# run slowed by someone else's work.
python3 - "$tmp/times.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
results = {r["command"]: r["median"] for r in runs}
cpu = {r["command"]: r["user"] + r["system"] for r in runs}
ours, floor = results["kestrofon-info"], results["cat"]
peer = min(("mp3info -x -F", "ffprobe -count_packets"), key=results.get)
to_floor, speedup = ours / floor, results[peer] / ours
print()
print("Medians:")
print(f"kestrofon-info {ours * 1000:.1f} ms, cat {floor * 1000:.1f} ms: {to_floor:.2f}x the plain read (goal <= 1.5x)")
print(f"fastest peer {peer} {results[peer] * 1000:.1f} ms: kestrofon-info is {speedup:.1f}x faster (goal >= 2x)")
print("CPU time (user + system, means), which a busy machine disturbs less: " +
      ", ".join(f"{name} {seconds * 1000:.1f} ms" for name, seconds in cpu.items()))
met = to_floor <= 1.5 and speedup >= 2
print("goal met" if met else "goal MISSED")
sys.exit(0 if met else 1)
PY

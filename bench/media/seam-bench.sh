#!/usr/bin/env bash
# The seam between tracks: one 440 Hz tone cut into three MP3 files (tests/fixtures/make-seam-files.sh) played
# as a list by Kestrofon (gapless play on, and off) and by `mpg123 -o alsa a.mp3 b.mp3 c.mp3`, each recorded from the sound server's
# sink monitor. Prints the silence found at each join in samples (frames at 44.1 kHz), side by side.
# Run under the private server: scripts/with-sound-server.sh bench/media/seam-bench.sh build/bin
set -euo pipefail
bin=$(cd "${1:?usage: seam-bench.sh BINDIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-seam.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$here/../../tests/fixtures/make-seam-files.sh" "$scratch/files" >/dev/null
files=("$scratch/files/tone-1.mp3" "$scratch/files/tone-2.mp3" "$scratch/files/tone-3.mp3")
for f in "${files[@]}"; do mpg123 -q -s "$f" | wc -c; done > "$scratch/lengths"

record() { # NAME COMMAND...: records the monitor while the command plays
  local name=$1; shift
  parec --device=kestrofon_null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    > "$scratch/$name.raw" &
  local rec=$!
  sleep 0.5
  "$@"
  sleep 0.5
  kill "$rec"; wait "$rec" 2>/dev/null || true
}
play_kestrofon() { # GAPLESS: true or false
  local home="$scratch/home-$1"
  mkdir -p "$home/config/kestrofon"
  printf '[playback]\ngapless=%s\n' "$1" > "$home/config/kestrofon/kestrofon.conf"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$bin/kestrofon" "${files[@]}" >/dev/null 2>&1 &
  local pid=$!
  sleep 7 # 4.2 s of sound, a start, and up to a second per join on the old path
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
record kestrofon play_kestrofon true
record kestrofon-off play_kestrofon false
record mpg123 mpg123 -q -o alsa "${files[@]}"

python3 - "$scratch" <<'PY'
import array, sys
scratch = sys.argv[1]
lengths = [int(x) // 4 for x in open(scratch + "/lengths").read().split()]
def gaps(name):
    a = array.array("h"); a.frombytes(open(f"{scratch}/{name}.raw", "rb").read())
    n = len(a) // 2
    loud = [abs(a[2 * f]) > 64 or abs(a[2 * f + 1]) > 64 for f in range(n)]
    first = loud.index(True); last = n - loud[::-1].index(True)
    # A 440 Hz tone at -6 dB never stays within +-64 for two frames: such runs are gaps.
    runs, run, start = [], 0, 0
    for f in range(first, last):
        if not loud[f]:
            if run == 0: start = f
            run += 1
        else:
            if run >= 2: runs.append((start - first, run))
            run = 0
    # Each join's gap is the run nearest to where the join falls, counting the gaps before it.
    result, shift, at = [], 0, 0
    for length in lengths[:-1]:
        at += length
        near = [r for r in runs if abs(r[0] - (at + shift)) < 441]
        gap = sum(r[1] for r in near)
        result.append(gap); shift += gap
    return result, last - first - sum(lengths)
k, kx = gaps("kestrofon"); o, ox = gaps("kestrofon-off"); m, mx = gaps("mpg123")
print(f"{'join':<6}{'kestrofon':>12}{'gapless off':>13}{'mpg123':>12}   (silent samples at 44.1 kHz)")
for i, (a, b, c) in enumerate(zip(k, o, m), 1):
    print(f"{i:<6}{a:>12}{b:>13}{c:>12}")
print(f"{'extra':<6}{kx:>12}{ox:>13}{mx:>12}   (sound length minus the files' decoded length)")
PY

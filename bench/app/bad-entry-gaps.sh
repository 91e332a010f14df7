#!/usr/bin/env bash
# The window's largest wait while the player opens an entry that is no music file (a folder, /dev/zero, a FIFO,
# a 4 GB sparse file, 4 MB of junk, ...) and goes on to the next good one: ROUNDS runs of the bad-entries test,
# median and largest gap of each entry. The goal is under 100 ms.
# Usage: bench/app/bad-entry-gaps.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for round in $(seq 1 "$rounds"); do
  HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=offscreen \
    KESTROFON_FIXTURES="$root/tests/fixtures" "$root/scripts/with-sound-server.sh" \
    "$build/bin/desktop_control_test" --gtest_filter='BadEntries.OpeningOne*' 2>/dev/null |
    sed -n 's/^\(.*[^ ]\) *open \([0-9]*\) ms, largest gap \([0-9]*\) ms$/\1\t\3/p' >> "$scratch/gaps.tsv"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds"
python3 - "$scratch/gaps.tsv" <<'PY'
import statistics, sys
gaps = {}
for line in open(sys.argv[1]):
    name, gap = line.rstrip("\n").split("\t")
    gaps.setdefault(name, []).append(int(gap))
print(f"{'entry':<20}{'median ms':>10}{'largest ms':>11}")
for name, values in gaps.items():
    print(f"{name:<20}{statistics.median(values):>10.0f}{max(values):>11}")
worst = max(max(v) for v in gaps.values())
print(f"largest of all: {worst} ms (goal: under 100 ms)")
PY

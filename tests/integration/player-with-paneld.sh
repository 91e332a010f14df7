#!/usr/bin/env bash
# The program itself on a virtual display, with the sound server and
# kestrofon-paneld --simulate --log: it plays a three-entry playlist to its end
# by itself, the daemon's log shows the panel traffic, and panel keys pressed
# through the daemon drive it. Run inside with-sound-server.sh.
# Usage: player-with-paneld.sh BIN_DIR FIXTURES_DIR
set -euo pipefail
bin=${1:?bin dir}
fixtures=${2:?fixtures dir}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-e2e.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- panel log:" >&2; cat "$scratch/panel.log" >&2 || true; exit 1; }

export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' "$fixtures/mpeg1-l3-cbr128.mp3" "$fixtures/mpeg2-l3-cbr64.mp3" "$fixtures/mpeg25-l3-cbr32.mp3" \
  > "$XDG_DATA_HOME/kestrofon/MP3List.m3u"

mkfifo "$scratch/keys"
"$bin/kestrofon-paneld" --simulate --log < "$scratch/keys" > "$scratch/panel.log" 2>&1 &
pids+=($!)
exec 3> "$scratch/keys"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] || fail "no panel socket"

# A virtual display of our own; -displayfd tells which number it took.
Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
# A session bus of its own, so that the player never meets another's.
bus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<< "$bus_info")
pids+=($(sed -n 2p <<< "$bus_info"))
DISPLAY=":$(head -n1 "$scratch/display")" "$bin/kestrofon" > "$scratch/player.out" 2>&1 &
player=$!
pids+=($player)

# wait_for LINE [TIMEOUT_S]: waits until the log holds LINE after the mark.
mark=0
wait_for() {
  local deadline=$((SECONDS + ${2:-20}))
  while [ $SECONDS -lt $deadline ]; do
    tail -n +$((mark + 1)) "$scratch/panel.log" | grep -qx "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for '$1'"
}
set_mark() { mark=$(wc -l < "$scratch/panel.log"); }

wait_for "C1 03" # start-up
wait_for "C5 44"
set_mark
echo play >&3
# Three tracks by themselves: track numbers 1, 2, 3, then back to stopped.
wait_for "C3 01"
wait_for "C3 02"
wait_for "C3 03"
wait_for "C5 [04]4" 30
kill -0 "$player" || fail "player ended"

set_mark
echo next >&3
wait_for "C5 [15]0"
set_mark
echo stop >&3
wait_for "C5 [04]4"

set_mark
kill -TERM "$player"
wait_for "C8 00"
wait_for "C1 00"
status=0
wait "$player" || status=$?
[ "$status" -eq 0 ] || fail "player exit status $status"
echo "ok: played three tracks, keys drove it, ended cleanly"

#!/usr/bin/env bash
# The program itself on a virtual display with kestrofon-paneld --simulate --log, under faults and a long run:
#   session-end     SIGTERM, then SIGHUP, while playing: the panel's good-byes (C8 00, C1 00), exit 0 within 2 s
#   soak            a 200-entry list of 1-second files played to its end (about 7 minutes): threads, descriptors and resident
#                   memory around entry 197 as around entry 11 (memory within 2 MB)
#   server-restart  the sound server goes away while playing and comes back: the player keeps running and
#                   the next Play plays through the new server
# Run inside with-sound-server.sh (server-restart starts a server of its own).
# Usage: player-faults.sh BIN_DIR FIXTURES_DIR CASE
set -euo pipefail
# Both folders are made absolute: relative entries of a list file are read from the list's own folder.
bin=$(realpath "${1:?bin dir}")
fixtures=$(realpath "${2:?fixtures dir}")
case=${3:?case}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-faults.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*" >&2
  echo "--- panel log (last lines):" >&2; tail -n 30 "$scratch/panel.log" >&2 || true
  echo "--- player output:" >&2; cat "$scratch/player.out" >&2 || true
  exit 1
}

export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" HOME="$scratch"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
list="$XDG_DATA_HOME/kestrofon/MP3List.m3u"

# A sound server of this script's own, for the case that takes it away.
pulse_pid=""
start_server() {
  local rt="$scratch/pulse"
  mkdir -p "$rt"
  XDG_RUNTIME_DIR="$rt" PULSE_RUNTIME_PATH="$rt/runtime" PULSE_STATE_PATH="$rt/state" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    --log-target=file:"$rt/pulse.log" --load="module-null-sink sink_name=kestrofon_faults" \
    --load="module-native-protocol-unix socket=$rt/native auth-anonymous=1" --load="module-always-sink" \
    2>/dev/null &
  pulse_pid=$!
  pids+=($pulse_pid)
  export PULSE_SERVER="unix:$rt/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "pulseaudio did not start"
}
[ "$case" = server-restart ] && start_server

start_daemon() {
  mkfifo "$scratch/keys"
  "$bin/kestrofon-paneld" --simulate --log < "$scratch/keys" > "$scratch/panel.log" 2>&1 &
  pids+=($!)
  exec 3> "$scratch/keys"
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ] || fail "no panel socket"
  Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$scratch/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  display=":$(head -n1 "$scratch/display")"
}

player=""
start_player() {
  : > "$scratch/player.out"
  DISPLAY="$display" "$bin/kestrofon" >> "$scratch/player.out" 2>&1 &
  player=$!
  pids+=($player)
}

mark=0
wait_for() { # LINE [TIMEOUT_S]: the panel log holds LINE after the mark
  local deadline=$((SECONDS + ${2:-20}))
  while [ $SECONDS -lt $deadline ]; do
    tail -n +$((mark + 1)) "$scratch/panel.log" | grep -qx "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for '$1'"
}
set_mark() { mark=$(wc -l < "$scratch/panel.log"); }

# Threads, open descriptors and resident memory (KiB) of the player.
sample() {
  local threads fds rss
  # Qt's pooled helper threads end by themselves after 30 s idle: they are not the player's own.
  threads=$(cat /proc/"$player"/task/*/comm 2>/dev/null | grep -cv '^Thread (pooled)$' || true)
  fds=$(find "/proc/$player/fd" -mindepth 1 -maxdepth 1 | wc -l)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$player/status")
  echo "$threads $fds $rss"
}

# The same over two seconds (two entries): the commonest thread count, the fewest descriptors and the most
# memory. Between two entries the output is closed and opened again: for a moment the player has one thread
# fewer, and a sample may or may not fall on that moment. Its descriptors also vary by two while it plays.
settled() {
  local t f r threads=() min_f=999999 max_r=0
  for _ in $(seq 10); do
    read -r t f r <<<"$(sample)"
    threads+=("$t")
    [ "$f" -lt "$min_f" ] && min_f=$f
    [ "$r" -gt "$max_r" ] && max_r=$r
    sleep 0.2
  done
  local commonest
  commonest=$(printf '%s\n' "${threads[@]}" | sort -n | uniq -c | sort -k1,1nr -k2,2nr | awk 'NR == 1 {print $2}')
  echo "$commonest $min_f $max_r"
}

end_session() { # SIGNAL
  set_mark
  kill "-$1" "$player"
  local start=$SECONDS status=0
  wait_for "C8 00" 5
  wait_for "C1 00" 5
  wait "$player" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after SIG$1"
  [ $((SECONDS - start)) -le 3 ] || fail "took $((SECONDS - start)) s to end after SIG$1"
}

start_daemon
case "$case" in
session-end)
  printf '%s\r\n' "$fixtures/long-cbr128.mp3" > "$list"
  for signal in TERM HUP; do
    set_mark
    start_player
    wait_for "C1 03"
    echo play >&3
    wait_for "C3 01"
    end_session "$signal"
  done
  echo "ok: SIGTERM and SIGHUP end the session with the panel's good-byes and exit 0"
  ;;
soak)
  for _ in $(seq 200); do printf '%s\r\n' "$fixtures/mpeg1-l3-cbr128.mp3"; done > "$list"
  start_player
  wait_for "C1 03"
  set_mark
  echo play >&3
  wait_for "C3 0B" 60 # the eleventh entry: ten have played
  read -r threads10 fds10 rss10 <<<"$(settled)"
  set_mark
  wait_for "C3 C5" 400 # the 197th entry: the run is all but over
  read -r threads fds rss <<<"$(settled)"
  wait_for "C3 C8" 30 # the last entry
  echo "after 10 entries: $threads10 threads, $fds10 descriptors, $rss10 KiB; after 196: $threads, $fds, $rss KiB"
  [ "$threads" -eq "$threads10" ] || fail "threads $threads10 -> $threads"
  # Fewer is fine: Qt's pooled threads, busy at the start, let go of theirs when they end after 30 s idle.
  [ "$fds" -le "$fds10" ] || fail "descriptors $fds10 -> $fds"
  # AddressSanitizer's quarantine keeps freed memory for a while: memory is checked in normal builds only.
  if [ "${KESTROFON_SANITIZED:-0}" != 1 ]; then
    [ "$rss" -le $((rss10 + 2048)) ] || fail "resident memory $rss10 -> $rss KiB"
  fi
  end_session TERM
  echo "ok: 200 entries played with no growth"
  ;;
server-restart)
  printf '%s\r\n' "$fixtures/long-cbr128.mp3" "$fixtures/long-vbr.mp3" > "$list"
  start_player
  wait_for "C1 03"
  set_mark
  echo play >&3
  wait_for "C3 01"
  for _ in $(seq 50); do pactl list short sink-inputs 2>/dev/null | grep -q . && break; sleep 0.1; done
  pactl list short sink-inputs | grep -q . || fail "no stream on the first server"
  kill -TERM "$pulse_pid"
  wait "$pulse_pid" 2>/dev/null || true
  sleep 3
  kill -0 "$player" 2>/dev/null || fail "the player ended with the sound server"
  start_server
  set_mark
  echo stop >&3
  wait_for "C5 [04]4"
  # Which entry plays now depends on how far the list went on while the server was away (each entry failed):
  # look for the stream itself, from the key press on, for less than an entry's length.
  echo play >&3
  for _ in $(seq 50); do pactl list short sink-inputs 2>/dev/null | grep -q . && break; sleep 0.1; done
  pactl list short sink-inputs | grep -q . || fail "Play after the restart plays through no server"
  end_session TERM
  echo "ok: the player outlived its sound server and plays through the new one"
  ;;
*)
  fail "unknown case"
  ;;
esac

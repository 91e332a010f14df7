#!/usr/bin/env bash
# What the player costs the whole machine, against "mpg123 -o alsa" on the
# same file into the same sound server: the CPU of the program itself, of the
# X server and of the sound server, and the program's wake-ups a second, while
# playing, paused, stopped, and paused or stopped with its windows minimised. The two
# programs take turns, each round starting each afresh; every round prints its
# own rows and the load average around it, and the table at the end holds the
# medians. --threads adds the player's figures thread by thread.
# Goals: playing, program + X server + sound server at most 1.4x mpg123's;
# stopped or paused and minimised under 0.05 % of a core and at most 2
# wake-ups a second; stopped and showing, program + X server at most 0.6 %.
# A row "floor" gives what a minimal Qt program costs that only scrolls a
# title of the same size at the same pace: the least "stopped" can cost.
# Usage: bench/app/machine-cost.sh [BUILD_DIR] [SECONDS] [ROUNDS] [--threads] [--no-panel] [--flac] [--peers]
#   (default: build, 20 seconds per state, 3 rounds)
# --flac plays a FLAC file (ten minutes of pink noise, made for the run) in
# place of the MP3. mpg123 cannot play it: the yardstick is then a bare
# decoder into ALSA, "sox FILE -t alsa default", playing only.
# --peers adds Audacious and qmmp playing the same file into the same server,
# each with its window on the same X server, started afresh each round with a
# configuration of its own and measured playing only; the goal then is the
# player at most the cheapest of them. Each plays twice: at its own default
# output (Audacious speaks to the sound server directly, qmmp goes through
# ALSA as the player does) and at the other. qmmp lets one instance run per
# user, found by a socket in /tmp that every session of the user shares, so
# each peer runs in a mount namespace of its own whose /tmp is a folder of
# this run's; Audacious finds its instance on the session bus, so the peers
# get a session bus of their own.
# With --flac or --peers, each program must be heard on the sink's monitor
# before it is measured.
# The notebook's panel is the controller simulator behind kestrofon-paneld,
# whose keys drive the player; with --no-panel no panel daemon runs, as on a
# desktop, and the player is driven over its media player interface on D-Bus.
# Starts its own sound server and virtual display. Exits 1 when a goal is missed.
#
# There is no window manager on the virtual display: minimising is done as a
# window manager does it, by unmapping the windows. mpg123 has no window; its
# "minimised" row is a second look at it stopped. It plays in its remote
# control mode, which pauses and stops on command as the player does.
# Wake-ups are the voluntary context switches of all the program's threads: a
# thread that sleeps and is woken again. CPU is each process's run time from
# the scheduler, in percent of one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
seconds=${2:-20}
rounds=${3:-3}
threads=""
panel=1
flac=""
peers=""
options=()
for option in "${@:4}"; do
  options+=("$option")
  case "$option" in
    --threads) threads=--threads ;;
    --no-panel) panel="" ;;
    --flac) flac=1 ;;
    --peers) peers=1 ;;
    *) echo "machine-cost: unknown option $option" >&2; exit 2 ;;
  esac
done
if [ -z "${KESTROFON_BENCH_INNER:-}" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kestrofon kestrofon-paneld minimal_window_bench >/dev/null
  KESTROFON_BENCH_INNER=1 exec "$top/scripts/with-sound-server.sh" "$0" "$build" "$seconds" "$rounds" "${options[@]}"
fi

bin="$build/bin"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-cost.XXXXXX")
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
track="$tmp/hour.mp3"
if [ -n "$flac" ]; then
  # Ten minutes of 16-bit stereo pink noise: one minute, repeated, encoded at flac's default level.
  sox -R -n -r 44100 -c 2 -b 16 "$tmp/noise.wav" synth 60 pinknoise gain -8 2>/dev/null
  sox $(for _ in $(seq 10); do echo "$tmp/noise.wav"; done) "$tmp/noise10.wav"
  flac -s -f -o "$tmp/noise.flac" "$tmp/noise10.wav"
  rm -f "$tmp/noise.wav" "$tmp/noise10.wav"
  track="$tmp/noise.flac"
fi

export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s\r\n' "$track" > "$XDG_DATA_HOME/kestrofon/MP3List.m3u"

if [ -n "$panel" ]; then
  mkfifo "$tmp/keys"
  "$bin/kestrofon-paneld" --simulate < "$tmp/keys" > "$tmp/panel.log" 2>&1 &
  pids+=($!)
  exec 3> "$tmp/keys"
else
  # A session bus of this run's own, for the player's media player interface.
  dbus-daemon --session --fork --nopidfile --print-address=6 --print-pid=7 6> "$tmp/bus" 7> "$tmp/bus.pid"
  pids+=($(cat "$tmp/bus.pid"))
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/bus")
fi
where=""
[ -n "$panel" ] || where=" (no panel)"
# The play key (play/pause) and the stop key, from the panel or over D-Bus.
press() {
  if [ -n "$panel" ]; then
    echo "$1" >&3
  else
    local method=PlayPause
    [ "$1" = stop ] && method=Stop
    dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.kestrofon /org/mpris/MediaPlayer2 \
      "org.mpris.MediaPlayer2.Player.$method"
  fi
}
Xvfb -displayfd 4 -noreset -screen 0 1280x400x24 -nolisten tcp 4> "$tmp/display" 2>/dev/null &
xvfb=$!
pids+=($xvfb)
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && { [ -z "$panel" ] || [ -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" ]; } && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$tmp/display")"

# This run's sound server: the one whose runtime folder is ours.
pulse=""
for pid in $(pgrep -x pulseaudio); do
  if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH"; then
    pulse=$pid
  fi
done
[ -n "$pulse" ] || { echo "machine-cost: cannot find this run's sound server" >&2; exit 1; }

# Samples the three processes for a state: "sample LABEL PROGRAM_PID".
sample() {
  python3 "$top/bench/app/machine_cost_sample.py" "$1" "$2" "$xvfb" "$pulse" "$seconds" ${threads:+--threads} \
    >> "$tmp/samples"
}
settle() { sleep 3; }

# Waits until PID has an uncorked stream on the sound server and the sink's monitor carries sound: "heard
# PID LABEL". Only one program plays at a time, so sound on the monitor is this one's.
heard() {
  local ok=""
  for _ in $(seq 100); do
    if pactl list sink-inputs 2>/dev/null | awk -v pid="\"$1\"" '
        /^Sink Input #/ { corked = 1 } /Corked: no/ { corked = 0 }
        $1 == "application.process.id" && $3 == pid && !corked { found = 1 } END { exit !found }'; then
      ok=1
      break
    fi
    sleep 0.1
  done
  [ -n "$ok" ] || { echo "machine-cost: $2 has no playing stream on the sound server" >&2; exit 1; }
  # Half a second of the monitor, 16-bit stereo at 44.1 kHz: not all zero.
  if ! { timeout 5 parec --raw --latency-msec=20 --device=kestrofon_null.monitor 2>/dev/null || true; } |
    python3 -c 'import sys; d = sys.stdin.buffer.read(88200); sys.exit(0 if len(d) == 88200 and any(d) else 1)'; then
    echo "machine-cost: $2 is not heard on the sink's monitor" >&2
    exit 1
  fi
}
checked() { [ -n "$flac$peers" ]; }

if [ -n "$peers" ]; then
  # The peers' session bus, apart from the player's (if any): Audacious keeps to one instance a bus.
  dbus-daemon --session --fork --nopidfile --print-address=6 --print-pid=7 6> "$tmp/peer-bus" 7> "$tmp/peer-bus.pid"
  pids+=($(cat "$tmp/peer-bus.pid"))
  peer_bus=$(head -n1 "$tmp/peer-bus")
  # What the peers must still reach under a /tmp of their own: this run's files, the sound server's and the
  # X server's sockets.
  peer_paths=("$tmp" "$(dirname "$PULSE_RUNTIME_PATH")" /tmp/.X11-unix)
  namespace=(unshare -m --propagation private)
  [ "$(id -u)" = 0 ] || namespace+=(-r) # a user namespace, for the right to mount
fi
# The peers' outputs other than their defaults, written into a fresh configuration: "FUNCTION HOME".
# Audacious enables one output plugin, as its plugin registry records (entries it does not find it makes).
audacious_alsa() {
  local dir
  dir=$(dirname "$(ls /usr/lib/*/audacious/Output/alsa.so | head -n1)")
  mkdir -p "$1/config/audacious"
  {
    echo "format 11"
    for plugin in pulse_audio:0 alsa:1; do
      printf 'output %s\nstamp %s\nversion 48\nflags 0\nenabled %s\n' "$dir/${plugin%:*}.so" \
        "$(stat -c %Y "$dir/${plugin%:*}.so")" "${plugin#*:}"
    done
  } > "$1/config/audacious/plugin-registry"
}
none() { :; }
qmmp_pulse() {
  mkdir -p "$1/home/.qmmp"
  printf '[Output]\ncurrent_plugin=pulse\n' > "$1/home/.qmmp/qmmprc"
}
# Starts a peer, afresh, with a home and configuration of its own: "start_peer NAME SETUP COMMAND...", SETUP a
# function above or "none"; sets peer.
start_peer() {
  local name=$1 home="$tmp/peer-$1"
  shift
  rm -rf "$home"
  mkdir -p "$home/home" "$home/config" "$home/data" "$home/cache" "$home/run" "$home/tmp"
  chmod 700 "$home/run"
  "$1" "$home"
  shift
  env HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" DBUS_SESSION_BUS_ADDRESS="$peer_bus" NO_AT_BRIDGE=1 \
    "${namespace[@]}" sh -c '
      set -e
      private=$1
      shift
      while [ "$1" != -- ]; do
        case "$1" in /tmp/*) mkdir -p "$private/${1#/tmp/}"; mount --bind "$1" "$private/${1#/tmp/}" ;; esac
        shift
      done
      shift
      mount --rbind "$private" /tmp
      exec "$@"
    ' sh "$home/tmp" "${peer_paths[@]}" -- "$@" > "$home.log" 2>&1 &
  peer=$!
  pids+=($peer)
}

: > "$tmp/samples"
for round in $(seq "$rounds"); do
  echo "round $round$where: load average before $(cut -d' ' -f1-3 /proc/loadavg)" >> "$tmp/samples"

  "$bin/kestrofon" > "$tmp/player.out" 2>&1 &
  player=$!
  pids+=($player)
  sleep 2
  press play
  if checked; then heard $player kestrofon; fi
  settle
  sample "kestrofon playing" $player
  press play # the play key pauses while playing
  settle
  sample "kestrofon paused" $player
  windows=$(xdotool search --onlyvisible --pid $player 2>/dev/null || true)
  for w in $windows; do xdotool windowunmap "$w"; done
  settle
  sample "kestrofon paused minimised" $player
  press stop
  settle
  sample "kestrofon stopped minimised" $player
  for w in $windows; do xdotool windowmap "$w"; done
  settle
  sample "kestrofon stopped" $player
  kill -TERM $player 2>/dev/null || true
  wait $player 2>/dev/null || true

  # The yardstick for "stopped and showing": a minimal Qt program that does nothing but run a title of the
  # same size across its window at the same pace (a pixel every 20 ms), on the same X server.
  QT_XCB_NO_MITSHM=1 "$bin/minimal_window_bench" --scroll > /dev/null 2>&1 &
  floor=$!
  pids+=($floor)
  settle
  sample "floor: scrolling title alone" $floor
  kill -TERM $floor 2>/dev/null || true
  wait $floor 2>/dev/null || true

  if [ -n "$flac" ]; then
    # mpg123 cannot play FLAC: sox instead, decoding with libFLAC straight into ALSA.
    sox -q -V0 "$track" -t alsa default > /dev/null 2>&1 &
    pipe=$!
    pids+=($pipe)
    heard $pipe "sox -t alsa"
    settle
    sample "sox -t alsa playing" $pipe
    kill -TERM $pipe 2>/dev/null || true
    wait $pipe 2>/dev/null || true
  else
    rm -f "$tmp/remote"
    mkfifo "$tmp/remote"
    mpg123 -R -o alsa < "$tmp/remote" > /dev/null 2>&1 &
    mpg=$!
    pids+=($mpg)
    exec 5> "$tmp/remote"
    echo "LOAD $tmp/hour.mp3" >&5
    settle
    sample "mpg123 playing" $mpg
    echo PAUSE >&5
    settle
    sample "mpg123 paused" $mpg
    sample "mpg123 paused minimised" $mpg
    echo STOP >&5
    settle
    sample "mpg123 stopped minimised" $mpg
    sample "mpg123 stopped" $mpg
    echo QUIT >&5
    exec 5>&-
    wait $mpg 2>/dev/null || true
  fi

  if [ -n "$peers" ]; then
    # Each at its default output, then at the other: LABEL:SETUP:PROGRAM.
    for run in "audacious:none:audacious" "audacious via ALSA:audacious_alsa:audacious" "qmmp:none:qmmp" \
      "qmmp via PulseAudio:qmmp_pulse:qmmp"; do
      IFS=: read -r label setup program <<< "$run"
      start_peer $program "$setup" $program "$track"
      heard $peer "$label"
      if [ "$setup" = qmmp_pulse ] || [ "$program:$setup" = audacious:none ]; then native=1; else native=""; fi
      # The stream must be the one asked for: the ALSA plugin names itself so, a native one not.
      if pactl list sink-inputs | grep -q "application.name = \"ALSA plug-in \[$program"; then
        [ -z "$native" ] || { echo "machine-cost: $label plays through ALSA, not natively" >&2; exit 1; }
      else
        [ -n "$native" ] || { echo "machine-cost: $label does not play through ALSA" >&2; exit 1; }
      fi
      settle
      sample "$label playing" $peer
      kill -TERM $peer 2>/dev/null || true
      wait $peer 2>/dev/null || true
    done
  fi

  echo "round $round: load average after $(cut -d' ' -f1-3 /proc/loadavg)" >> "$tmp/samples"
done

python3 "$top/bench/app/machine_cost_sample.py" --report < "$tmp/samples"

# Sourced by the desktop tests and benchmark: a scratch home, a private session
# bus, and a virtual display of their own, so that a test never meets another
# test's player or the user's. Run inside with-sound-server.sh.
# Defines: scratch, start_player ARGS..., wait_until, fail, cleanup (trapped).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-desktop.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*.out "$scratch"/*.err; do [ -s "$log" ] && { echo "--- $log:" >&2; tail -n 20 "$log" >&2; }; done
  exit 1
}

export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME/kestrofon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
list_file="$XDG_DATA_HOME/kestrofon/MP3List.m3u"

# A session bus of our own, stopped by its pid.
bus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<< "$bus_info")
bus_pid=$(sed -n 2p <<< "$bus_info")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] && [ -n "$bus_pid" ] || fail "no private session bus"

# A virtual display of our own; -displayfd tells which number it took. -noreset: an X server that resets
# when its last client leaves drops the connections that arrive meanwhile (a player starting just after a
# short-lived xdotool or xwininfo).
Xvfb -displayfd 5 -noreset -screen 0 1280x400x24 -nolisten tcp 5> "$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$scratch/display")"
unset QT_QPA_PLATFORM # the player shows on the virtual display

# wait_until TIMEOUT_S COMMAND...: until the command succeeds.
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  while [ $SECONDS -lt $deadline ]; do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
# Long tagged tracks, made here (too large to keep): NAME SECONDS TITLE ARTIST ALBUM GENRE TRACK
make_track() {
  sox -n -r 22050 -c 1 -t wav - synth "$2" sine 440 vol 0.05 2>/dev/null |
    lame --quiet --id3v1-only -b 32 --tt "$3" --ta "$4" --tl "$5" --tg "$6" --tn "$7" - "$scratch/$1"
}

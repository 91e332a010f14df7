#!/usr/bin/env bash
# The media service while the sound server that ALSA's "default" reaches is stopped (SIGSTOP) for ten seconds
# mid-play, as a server that hangs: every command is answered long before the server comes back, the next play
# after it does plays again, and the end of input ends kestrofon-mci at once. Prints how long each answer took.
# A command that waited for the server would take the ten seconds; the bound of each answer is set well below
# that and well above a loaded machine's slowness: it catches a hang, not a slow answer.
# Usage (inside with-sound-server.sh, either server): server-stop-test.sh BIN_DIR FIXTURES_DIR
set -euo pipefail
bin=${1:?bin dir}
fixtures=${2:?fixtures dir}
bound_s=4
fail() { echo "FAIL: $*" >&2; exit 1; }

# The server process, asked of the socket it listens on: PipeWire's own, which its ALSA plugin uses, or
# PulseAudio's.
if pactl info | grep -q '^Server Name: .*PipeWire'; then
  socket=${PIPEWIRE_RUNTIME_DIR:-$XDG_RUNTIME_DIR}/pipewire-0
else
  socket=${PULSE_SERVER#unix:}
fi
server=$(ss -xlpn | grep -F "$socket " | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -n1)
[ -n "$server" ] || fail "no process listens on $socket"
stopped=0
errors=$(mktemp "${TMPDIR:-/tmp}/kestrofon-server-stop.XXXXXX")
mci=
cleanup() {
  local status=$?
  [ "$stopped" = 0 ] || kill -CONT "$server" 2>/dev/null || true
  [ -z "$mci" ] || kill "$mci" 2>/dev/null || true
  [ "$status" = 0 ] || [ ! -s "$errors" ] || { echo "kestrofon-mci said:"; cat "$errors"; }
  rm -f "$errors"
}
trap cleanup EXIT
coproc MCI { exec "$bin/kestrofon-mci" 2> "$errors"; }
mci=$MCI_PID # bash forgets it when the program ends
reply=
# ask COMMAND: sends it and reads its answer within the bound; leaves the answer in $reply.
ask() {
  local start=$EPOCHREALTIME
  echo "$1" >&"${MCI[1]}"
  read -t "$bound_s" -r reply <&"${MCI[0]}" || fail "'$1' got no answer within $bound_s s"
  printf '  %-24s -> %-10s in %4.0f ms\n' "${1:0:24}" "$reply" "$(bc <<< "($EPOCHREALTIME - $start) * 1000")"
}

ask "open \"$fixtures/long-vbr.mp3\" type mpegvideo alias mpeg"
[ "$reply" = 0 ] || fail "open: $reply"
ask "play mpeg from 0"
[ "$reply" = 0 ] || fail "play: $reply"
sleep 1

echo "the server stopped:"
kill -STOP "$server"
stopped=1
stop_started=$SECONDS
for _ in 1 2 3; do ask "status mpeg position"; sleep 1; done
for command in "pause mpeg" "resume mpeg" "status mpeg position" "stop mpeg" "play mpeg from 2000" "stop mpeg"; do
  ask "$command"
done
while [ $((SECONDS - stop_started)) -lt 10 ]; do ask "status mpeg position"; sleep 1; done
kill -CONT "$server"
stopped=0

echo "the server back:"
ask "play mpeg from 0"
[ "$reply" = 0 ] || fail "the play after the server came back: $reply"
sleep 1.5
ask "status mpeg position"
[ "${reply#0 }" -ge 500 ] || fail "the play after the server came back does not move: at ${reply#0 } ms after 1.5 s"
ask "close mpeg"

# The end of input ends it at once.
exec {MCI[1]}>&-
for _ in $(seq $((bound_s * 10))); do kill -0 "$mci" 2>/dev/null || break; sleep 0.1; done
kill -0 "$mci" 2>/dev/null && fail "kestrofon-mci did not end within $bound_s s of the end of its input"
echo "server-stop-test: $(pactl info | sed -n 's/^Server Name: //p'): every command answered, plays again"

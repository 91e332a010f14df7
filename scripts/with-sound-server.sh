#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with a null sink, so that
# ALSA's "default" PCM and its "Master" control are real. The server lives in
# its own runtime folder and is stopped by PID when the command ends, also on
# failure or interruption. Usage: with-sound-server.sh COMMAND [ARGS...]
set -euo pipefail

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-sound.XXXXXX")
pa_pid=""
cleanup() {
  if [ -n "$pa_pid" ] && kill -0 "$pa_pid" 2>/dev/null; then
    kill "$pa_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pa_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pa_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export PULSE_STATE_PATH="$runtime/state"
export PULSE_SERVER="unix:$runtime/native"
export PULSE_COOKIE="$runtime/cookie"

pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no \
  --disallow-exit --log-target=file:"$runtime/pulse.log" \
  --load="module-null-sink sink_name=kestrofon_null" \
  --load="module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
  --load="module-always-sink" 2>/dev/null &
pa_pid=$!

for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$pa_pid" 2>/dev/null || { echo "with-sound-server: pulseaudio did not start" >&2; cat "$runtime/pulse.log" >&2 || true; exit 1; }
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "with-sound-server: pulseaudio not answering" >&2; exit 1; }
pactl set-default-sink kestrofon_null >/dev/null

"$@"

#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with a null sink, so that
# ALSA's "default" PCM and its "Master" control are real. The server lives in
# its own runtime folder and is stopped by PID when the command ends, also on
# failure or interruption; any number of runs may go on side by side.
#
# An idle null sink renders up to two seconds ahead of real time, so a new
# stream would be heard only after that. A low-latency listener on the sink's
# monitor keeps it rendering a few milliseconds ahead, as a sound card plays:
# the command starts once the sink reports under 50 ms of latency.
# Usage: with-sound-server.sh COMMAND [ARGS...]
set -euo pipefail

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-sound.XXXXXX")
pa_pid=""
listener_pid=""
cleanup() {
  if [ -n "$listener_pid" ]; then kill "$listener_pid" 2>/dev/null || true; wait "$listener_pid" 2>/dev/null || true; fi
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

# The listener that paces the sink.
parec --latency-msec=10 --device=kestrofon_null.monitor --raw >/dev/null 2>"$runtime/listener.log" &
listener_pid=$!
sink_latency_us() {
  pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec, configured \([0-9]*\) usec.*/\1 \2/p' | head -n 1
}
paced=0
for _ in $(seq 100); do
  kill -0 "$listener_pid" 2>/dev/null || break
  read -r latency configured < <(sink_latency_us) || true
  if [ -n "${latency:-}" ] && [ "$latency" -lt 50000 ] && [ "${configured:-999999}" -lt 50000 ]; then
    paced=1
    break
  fi
  sleep 0.1
done
if [ "$paced" != 1 ]; then
  echo "with-sound-server: the null sink did not reach a latency under 50 ms (last: ${latency:-?} us)" >&2
  cat "$runtime/listener.log" >&2 || true
  exit 1
fi

status=0
"$@" || status=$?
# A server that ended on its own took the sound of every later test with it: say so, with its last words.
if ! kill -0 "$pa_pid" 2>/dev/null; then
  echo "with-sound-server: the sound server ended during the run; the end of its log:" >&2
  tail -n 20 "$runtime/pulse.log" >&2 || true
fi
exit "$status"

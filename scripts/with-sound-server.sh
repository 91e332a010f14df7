#!/usr/bin/env bash
# Runs a command against a private sound server with a null sink, so that
# ALSA's "default" PCM and its "Master" control are real. The server lives in
# its own runtime folder and is stopped by PID when the command ends, also on
# failure or interruption; any number of runs may go on side by side.
#
# KESTROFON_SOUND_SERVER picks the server:
#   pulseaudio (the default): ALSA reaches it through the pulse plugin.
#   pipewire: pipewire, wireplumber and pipewire-pulse, as most desktops run
#     them; ALSA reaches it through PipeWire's own ALSA plugin, and pactl,
#     parec and wpctl work as on such a desktop. The plugin comes from
#     Debian's pipewire-alsa, unpacked (never installed: it removes
#     pulseaudio) into KESTROFON_SOUND_CACHE (~/.cache/kestrofon by default)
#     and named in a private ALSA configuration (ALSA_CONFIG_PATH), which
#     holds also where a test's own HOME hides ~/.asoundrc. Its graph runs at
#     48 kHz as on most desktops; KESTROFON_PIPEWIRE_RATES="44100 48000" lets
#     it follow a stream's rate instead, for tests that compare the sink's
#     monitor sample by sample (a resampler on the way changes every sample).
# Commands that need to know which server plays ask it (pactl info).
#
# An idle PulseAudio null sink renders up to two seconds ahead of real time,
# so a new stream would be heard only after that. A low-latency listener on
# the sink's monitor keeps it rendering a few milliseconds ahead, as a sound
# card plays: the command starts once the sink reports under 50 ms of latency.
# Usage: with-sound-server.sh COMMAND [ARGS...]
set -euo pipefail

server=${KESTROFON_SOUND_SERVER:-pulseaudio}
case "$server" in
pulseaudio | pipewire) ;;
*) echo "with-sound-server: unknown sound server '$server' (pulseaudio or pipewire)" >&2; exit 2 ;;
esac

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-sound.XXXXXX")
server_pids=() # the servers, stopped last first
listener_pid=""
stop_pid() {
  kill -0 "$1" 2>/dev/null || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
cleanup() {
  if [ -n "$listener_pid" ]; then kill "$listener_pid" 2>/dev/null || true; wait "$listener_pid" 2>/dev/null || true; fi
  local i
  for ((i = ${#server_pids[@]} - 1; i >= 0; i--)); do stop_pid "${server_pids[i]}"; done
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_RUNTIME_DIR="$runtime"
export PULSE_RUNTIME_PATH="$runtime/pulse"
export PULSE_STATE_PATH="$runtime/state"
export PULSE_SERVER="unix:$runtime/pulse/native"
export PULSE_COOKIE="$runtime/cookie"

# wait_for SECONDS WHAT PID COMMAND...: until the command succeeds; fails with the server's log when the
# server ends or the time is up.
wait_for() {
  local tenths=$(($1 * 10)) what=$2 pid=$3 log=$runtime/$2.log
  shift 3
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || { echo "with-sound-server: $what ended at start; its log:" >&2; tail -n 20 "$log" >&2; exit 1; }
    sleep 0.1
  done
  echo "with-sound-server: $what did not answer within $1 s; its log:" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
}

start_pulseaudio() {
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no \
    --disallow-exit --log-target=file:"$runtime/pulseaudio.log" \
    --load="module-null-sink sink_name=kestrofon_null" \
    --load="module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1" \
    --load="module-always-sink" 2>/dev/null &
  server_pids+=($!)
  wait_for 10 pulseaudio "$!" pactl info
}

# The ALSA plugin of the PipeWire that is installed, unpacked once into the cache; prints its folder.
pipewire_alsa_plugins() {
  local version cache deb
  version=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0 2>/dev/null) ||
    { echo "with-sound-server: PipeWire is not installed (scripts/install-deps.sh test)" >&2; return 1; }
  cache=${KESTROFON_SOUND_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrofon}/pipewire-alsa-${version//[:+~]/_}
  if [ ! -e "$cache/alsa-lib/libasound_module_pcm_pipewire.so" ]; then
    local fetch
    fetch=$(mktemp -d "$runtime/fetch.XXXXXX")
    # apt-get download writes into the current folder, as whoever runs it.
    (cd "$fetch" && apt-get download -qq "pipewire-alsa=$version") > "$runtime/fetch.log" 2>&1 || {
      echo "with-sound-server: could not download pipewire-alsa $version:" >&2
      cat "$runtime/fetch.log" >&2
      return 1
    }
    deb=$(ls "$fetch"/pipewire-alsa_*.deb)
    dpkg-deb -x "$deb" "$fetch/root"
    mkdir -p "$(dirname "$cache")"
    rm -rf "$cache.new"
    mv "$(dirname "$(ls "$fetch"/root/usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so)")" "$cache.new"
    mv -T "$cache.new" "$cache" 2>/dev/null || rm -rf "$cache.new" # a run beside this one may have been first
  fi
  echo "$cache"
}

start_pipewire() {
  local plugins bus wireplumber_pid
  plugins=$(pipewire_alsa_plugins) || exit 1
  # The servers read their configuration, keep their state and talk on a session bus apart from the user's;
  # clients find them through PIPEWIRE_RUNTIME_DIR, which holds also where a test changes XDG_RUNTIME_DIR.
  export PIPEWIRE_RUNTIME_DIR="$runtime"
  mkdir -p "$runtime/config/pipewire/pipewire.conf.d" "$runtime/state" "$runtime/pulse"
  if [ -n "${KESTROFON_PIPEWIRE_RATES:-}" ]; then
    echo "context.properties = { default.clock.allowed-rates = [ $KESTROFON_PIPEWIRE_RATES ] }" \
      > "$runtime/config/pipewire/pipewire.conf.d/rates.conf"
  fi
  bus=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) ||
    { echo "with-sound-server: no session bus for the sound server" >&2; exit 1; }
  server_pids+=("$(sed -n 2p <<< "$bus")")
  local env=(env XDG_CONFIG_HOME="$runtime/config" XDG_STATE_HOME="$runtime/state"
    DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<< "$bus")")
  "${env[@]}" pipewire > "$runtime/pipewire.log" 2>&1 &
  server_pids+=($!)
  wait_for 10 pipewire "$!" test -S "$runtime/pipewire-0"
  "${env[@]}" wireplumber > "$runtime/wireplumber.log" 2>&1 &
  wireplumber_pid=$!
  server_pids+=($!)
  "${env[@]}" pipewire-pulse > "$runtime/pipewire-pulse.log" 2>&1 &
  server_pids+=($!)
  wait_for 10 pipewire-pulse "$!" pactl info
  pactl load-module module-null-sink sink_name=kestrofon_null >/dev/null
  # The session manager links streams to the default sink: wait until it has taken the null sink as that.
  wait_for 10 wireplumber "$wireplumber_pid" pactl set-default-sink kestrofon_null
  wait_for 10 wireplumber "$wireplumber_pid" \
    sh -c "wpctl inspect @DEFAULT_AUDIO_SINK@ | grep -q 'node.name = \"kestrofon_null\"'"
  # Recording from the default source hears the sink, as on the PulseAudio server, which has no other source.
  pactl set-default-source kestrofon_null.monitor
  cat > "$runtime/asoundrc" <<CONF
pcm_type.pipewire { lib "$plugins/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$plugins/libasound_module_ctl_pipewire.so" }
pcm.!default { type pipewire playback_node "-1" capture_node "-1" }
ctl.!default { type pipewire }
CONF
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$runtime/asoundrc"
}

"start_$server"
pactl set-default-sink kestrofon_null >/dev/null

if [ "$server" = pulseaudio ]; then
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
fi

status=0
"$@" || status=$?
# A server that ended on its own took the sound of every later test with it: say so, with its last words.
for pid in "${server_pids[@]}"; do
  kill -0 "$pid" 2>/dev/null && continue
  echo "with-sound-server: a $server server ended during the run; the ends of the logs:" >&2
  for log in "$runtime"/*.log; do echo "--- $log" >&2; tail -n 20 "$log" >&2 || true; done
  break
done
exit "$status"

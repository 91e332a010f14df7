#!/usr/bin/env bash
# The player on a Wayland desktop, under a headless weston.
#   native: the player runs as a Wayland client (QT_QPA_PLATFORM=wayland, and
#           on its own when there is no X display), both windows map, playerctl
#           controls it, standard error names once what the compositor does not
#           allow, and a screenshot shows the skinned window whole.
#   xwayland: weston with XWayland; the player picks X11 on its own, and its
#           windows are found there.
# Usage (inside with-sound-server.sh): wayland-test.sh BIN_DIR BITMAP_DIR native|xwayland [SHOT.png]
set -euo pipefail
bin=${1:?bin dir}
bitmaps=${2:?bitmap dir}
mode=${3:?native or xwayland}
shot=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-env.sh"
x_display=$DISPLAY # the virtual X display desktop-env.sh made

export WAYLAND_DISPLAY=kestrofon-test-wl
weston_args=(--backend=headless-backend.so --use-pixman --debug --socket="$WAYLAND_DISPLAY" --width=1280 --height=720
  --idle-time=0)
[ "$mode" = xwayland ] && weston_args+=(--xwayland)
weston "${weston_args[@]}" > "$scratch/weston.out" 2>&1 &
pids+=($!)
wait_until 15 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"

pc() { playerctl -p kestrofon "$@"; }
is() { [ "$(pc "$1" 2>/dev/null)" = "$2" ]; }
expect() { wait_until 15 is "$1" "$2" || fail "playerctl $1: wanted '$2', got '$(pc "$1" 2>&1 || true)'"; }
player=
start() {
  "$@" > "$scratch/player.out" 2> "$scratch/player.err" &
  player=$!
  pids+=($player)
}
stop() {
  kill -TERM "$player"
  wait "$player" 2>/dev/null || true
}

make_track a.mp3 600 "Alpha Tone" "Kestrofon Lab" "Test Album" Blues 3

case "$mode" in
native)
  # Chosen by the user over an X display that is there; the protocol log shows both windows
  # configured by the compositor and answered (then drawn).
  start env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$bin/kestrofon" --enqueue "$scratch/a.mp3"
  expect status Stopped
  for title in '"Kestrofon"' '"Kestrofon List '; do
    wait_until 10 grep -q "xdg_toplevel@[0-9]*\.set_title($title" "$scratch/player.err" || fail "no window titled $title"
  done
  acks() { grep -o 'xdg_surface@[0-9]*\.ack_configure' "$scratch/player.err" | sort -u | wc -l; }
  wait_until 10 sh -c "[ \$(grep -o 'xdg_surface@[0-9]*\.ack_configure' '$scratch/player.err' | sort -u | wc -l) -ge 2 ]" ||
    fail "the two windows were not both configured: $(acks) surface(s)"
  DISPLAY=$x_display xdotool search --name '^Kestrofon' > /dev/null && fail "a window went to the X display"
  [ "$(grep -c '^kestrofon: native Wayland' "$scratch/player.err")" -eq 1 ] || fail "not one line naming the compositor's limits"
  grep -v '^\[' "$scratch/player.err" | grep -v '^ ' | grep -iv 'wayland\|^kestrofon: native' | grep . &&
    fail "unexpected messages on standard error"

  # Controlled from outside.
  pc play
  expect status Playing
  pc pause
  expect status Paused
  pc next >/dev/null 2>&1 || true
  pc stop
  expect status Stopped

  # The skinned window whole on the compositor's screen.
  (cd "$scratch" && weston-screenshooter) > "$scratch/screenshooter.out" 2>&1 || fail "weston-screenshooter failed"
  picture=$(ls "$scratch"/wayland-screenshot-*.png | head -n1)
  [ -n "$shot" ] && cp "$picture" "$shot"
  "$here/find-player.py" "$picture" "$bitmaps" > "$scratch/found.out" || fail "the screenshot does not show the player whole"
  stop

  # With no X display at all, natively on its own.
  start env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DEBUG=client "$bin/kestrofon" --enqueue
  expect status Stopped
  wait_until 10 grep -q 'xdg_toplevel@[0-9]*\.set_title("Kestrofon")' "$scratch/player.err" ||
    fail "with no X display the player did not run natively"
  stop
  # Asked for with --wayland, natively although an X display is there.
  start env -u QT_QPA_PLATFORM WAYLAND_DEBUG=client "$bin/kestrofon" --wayland --enqueue
  expect status Stopped
  wait_until 10 grep -q 'xdg_toplevel@[0-9]*\.set_title("Kestrofon")' "$scratch/player.err" ||
    fail "--wayland: the player did not run natively"
  DISPLAY=$x_display xdotool search --name '^Kestrofon' > /dev/null && fail "--wayland: a window went to the X display"
  stop
  ;;
xwayland)
  wait_until 15 grep -q "xserver listening on display" "$scratch/weston.out" || fail "weston started no X server"
  export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$scratch/weston.out" | head -n1)
  start env -u QT_QPA_PLATFORM "$bin/kestrofon" --enqueue "$scratch/a.mp3"
  expect status Stopped
  wait_until 20 xdotool search --name '^Kestrofon$' || fail "the player's window is not on XWayland's display $DISPLAY"
  wait_until 10 xdotool search --name '^Kestrofon List' || fail "the playlist window is not on XWayland's display"
  grep -q '^kestrofon: native Wayland' "$scratch/player.err" && fail "the player ran natively"
  if [ -n "$shot" ]; then
    sleep 1
    (cd "$scratch" && weston-screenshooter) > "$scratch/screenshooter.out" 2>&1 && cp "$scratch"/wayland-screenshot-*.png "$shot"
  fi
  stop
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "wayland-test: $mode: as wanted"

#!/usr/bin/env bash
# The player's windows under a window manager, or none, on a virtual display:
# a drag of the display (and of the title) moves the player with the pointer,
# a double click on the display still opens Edit Track, the playlist window's
# title bar is on the screen at start, and its place survives restarts
# without drift. Usage (inside with-sound-server.sh):
#   window-manager-test.sh BIN_DIR none|openbox|deaf [SHOT.png]
# deaf: no window manager, but the root window claims one that moves windows
# (_NET_WM_MOVERESIZE), as a compositor may that accepts the request and then
# does nothing: the player must notice and follow the pointer itself.
set -euo pipefail
bin=${1:?bin dir}
wm=${2:?none or openbox}
shot=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-env.sh"

case "$wm" in
none) ;;
openbox)
  openbox --sm-disable > "$scratch/openbox.out" 2>&1 &
  pids+=($!)
  wait_until 10 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fail "openbox did not start"
  ;;
deaf) xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_MOVERESIZE || fail "xprop" ;;
*) fail "unknown window manager $wm" ;;
esac

# frame WINDOW: the outer frame's top-left corner, "X Y" (the window itself where nothing frames it).
frame() {
  local x y extents
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || extents=0,0,0,0
  echo "$((x - $(cut -d, -f1 <<< "$extents"))) $((y - $(cut -d, -f3 <<< "$extents")))"
}
# near "X Y" "X Y" TOLERANCE
near() {
  local a=($1) b=($2)
  [ $(( (a[0] - b[0]) ** 2 <= $3 ** 2 && (a[1] - b[1]) ** 2 <= $3 ** 2 )) -eq 1 ]
}
visible() { xwininfo -id "$1" | grep -q "Map State: IsViewable"; }
player_pid=
start_player() {
  "$bin/kestrofon" "$@" >> "$scratch/player.out" 2>> "$scratch/player.err" &
  player_pid=$!
  pids+=($player_pid)
  wait_until 15 xdotool search --onlyvisible --name '^Kestrofon$' || fail "no player window"
  player=$(xdotool search --onlyvisible --name '^Kestrofon$' | head -n1)
  wait_until 15 xdotool search --onlyvisible --name '^Kestrofon List' || fail "no playlist window"
  list=$(xdotool search --onlyvisible --name '^Kestrofon List' | head -n1)
  wait_until 10 visible "$player" && wait_until 10 visible "$list" || fail "the windows do not map"
  sleep 0.5 # the window manager frames and places them
}
stop_player() {
  kill -TERM "$player_pid"
  wait "$player_pid" 2>/dev/null || true
}
# drag WINDOW-X-OFFSET Y-OFFSET DX DY: presses at that point of the player and moves the pointer by (DX, DY) in steps.
drag() {
  local at=($(frame "$player")) steps=15 i
  local x=$((at[0] + $1)) y=$((at[1] + $2))
  xdotool mousemove "$x" "$y"
  sleep 0.1
  xdotool mousedown 1
  for i in $(seq 1 $steps); do
    xdotool mousemove $((x + $3 * i / steps)) $((y + $4 * i / steps))
    sleep 0.03
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.3
}

make_track a.mp3 600 "Alpha Tone" "Kestrofon Lab" "Test Album" Blues 3
start_player "$scratch/a.mp3"

# The first-run places are the frames' places: the player at (480, 0), the
# playlist window's title bar on the screen.
at=$(frame "$player")
near "$at" "480 0" 0 || fail "the player's frame starts at $at, not 480 0"
list_at=($(frame "$list"))
[ "${list_at[1]}" -ge 0 ] && [ "${list_at[0]}" -ge 0 ] || fail "the playlist window's frame starts off the screen: ${list_at[*]}"
[ -n "$shot" ] && { import -window root "$shot" || true; }

# A drag of the display by (+150, +90) moves the player by as much; one of the title back.
drag 40 30 150 90
moved=$(frame "$player")
near "$moved" "630 90" 2 || fail "a drag by (+150, +90) from 480 0 left the player at $moved"
drag 200 46 -100 -50
moved=$(frame "$player")
near "$moved" "530 40" 2 || fail "a drag of the title by (-100, -50) from 630 90 left the player at $moved"

# A double click on the display opens Edit Track while a track plays.
wait_until 10 sh -c "playerctl -p kestrofon status 2>/dev/null | grep -qx Playing" || fail "the track does not play"
at=($(frame "$player"))
xdotool mousemove $((at[0] + 40)) $((at[1] + 30))
sleep 0.2
xdotool click --repeat 2 --delay 60 1
wait_until 10 xdotool search --name '^Edit Track' || fail "a double click on the display opened no Edit Track"
near "$(frame "$player")" "530 40" 0 || fail "the double click moved the player"
stop_player # the end of the session closes Edit Track too

# The playlist window moved by the user keeps its frame's place over ten restarts.
start_player --enqueue
xdotool windowmove "$list" 60 25
sleep 0.8
wanted=$(frame "$list")
stop_player
for cycle in $(seq 1 10); do
  start_player --enqueue
  got=$(frame "$list")
  [ "$got" = "$wanted" ] || fail "restart $cycle: the playlist window's frame at $got, left at $wanted"
  stop_player
done
# A remembered place above the screen's top is pulled back: the title bar on the screen.
sed -i 's/^playlist=.*/playlist=@Point(60 -50)/' "$XDG_CONFIG_HOME/kestrofon/kestrofon.conf"
start_player --enqueue
got=$(frame "$list")
[ "$got" = "60 0" ] || fail "a remembered place above the screen: the playlist window's frame at $got, not 60 0"
stop_player
echo "window-manager-test: $wm: moves, double click, places by the frame: all as wanted"

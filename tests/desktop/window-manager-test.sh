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
# mutter, kwin: GNOME's and KDE's compositors, headless on Wayland with
# XWayland, as those desktops run: the player must choose XWayland on its own.
# Under every window manager the player stays on top, a second start brings
# back the running player, and the playlist window hides on its own at start.
set -euo pipefail
bin=${1:?bin dir}
wm=${2:?none, openbox, deaf, mutter or kwin}
shot=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-env.sh"

# wait_compositor NAME PID TIMEOUT_S COMMAND...: until the command succeeds; fails at once when the
# compositor ends, and when the time is up.
wait_compositor() {
  local name=$1 pid=$2 deadline=$((SECONDS + $3))
  shift 3
  while [ $SECONDS -lt $deadline ]; do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || fail "$name ended at start"
    sleep 0.1
  done
  fail "$name did not start within the time"
}
wm_started() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
compositor_started=$SECONDS
case "$wm" in
none) ;;
openbox)
  openbox --sm-disable > "$scratch/openbox.out" 2>&1 &
  pids+=($!)
  wait_compositor openbox $! 10 wm_started
  ;;
deaf) xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_MOVERESIZE || fail "xprop" ;;
mutter | kwin)
  # The desktop's session: Wayland, with XWayland for X clients. The compositors get no X display of ours.
  export WAYLAND_DISPLAY=kestrofon-test-wl XDG_SESSION_TYPE=wayland
  unset XAUTHORITY
  if [ "$wm" = mutter ]; then
    export XDG_CURRENT_DESKTOP=GNOME
    env -u DISPLAY mutter --headless --wayland --virtual-monitor 1280x800 --wayland-display="$WAYLAND_DISPLAY" \
      > "$scratch/mutter.out" 2>&1 &
    pids+=($!)
    # It names the X display it took, and writes the key X clients need into the runtime folder.
    wait_compositor mutter $! 30 grep -q 'Using public X11 display :[0-9]*' "$scratch/mutter.out"
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$scratch/mutter.out" | head -n1)
    export DISPLAY
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
    [ -n "$XAUTHORITY" ] || fail "mutter wrote no key for XWayland"
    export XAUTHORITY
  else
    export XDG_CURRENT_DESKTOP=KDE
    # The installed binary carries a file capability, which a process that may not gain it (a container) is
    # refused to run with; a copy carries none.
    cp "$(command -v kwin_wayland)" "$scratch/kwin_wayland"
    # KWin starts the programs it is given once XWayland is up, with its display in their environment.
    printf '#!/bin/sh\nprintf "%%s\\n" "$DISPLAY" "${XAUTHORITY:-}" > "%s/kwin-display"\n' "$scratch" > "$scratch/tell-display"
    chmod +x "$scratch/tell-display"
    env -u DISPLAY "$scratch/kwin_wayland" --virtual --xwayland --socket "$WAYLAND_DISPLAY" --width 1280 --height 800 \
      "$scratch/tell-display" > "$scratch/kwin.out" 2>&1 &
    pids+=($!)
    wait_compositor kwin $! 60 test -s "$scratch/kwin-display"
    DISPLAY=$(sed -n 1p "$scratch/kwin-display")
    XAUTHORITY=$(sed -n 2p "$scratch/kwin-display")
    export DISPLAY
    [ -z "$XAUTHORITY" ] || export XAUTHORITY
  fi
  wait_compositor "$wm" "${pids[-1]}" 30 wm_started
  ;;
*) fail "unknown window manager $wm" ;;
esac
echo "window-manager-test: $wm started in $((SECONDS - compositor_started)) s"
compositor() { case "$wm" in mutter | kwin) return 0 ;; *) return 1 ;; esac; }

# extents WINDOW: its frame's "LEFT RIGHT TOP BOTTOM". A window that is not mapped has no frame: the window
# manager put it back where its frame was, and some leave the property behind.
extents() {
  local e=
  xwininfo -id "$1" | grep -q "Map State: IsViewable" &&
    e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ' | tr , ' ')
  echo "${e:-0 0 0 0}"
}
# frame WINDOW: the outer frame's top-left corner, "X Y" (the window itself where nothing frames it).
frame() {
  local x y e
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  e=($(extents "$1"))
  echo "$((x - e[0])) $((y - e[2]))"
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
# A window manager gives the playlist window a title bar: once it has, it has placed both windows. (On a slow
# machine the window may hide itself, as at every start, before it could be seen framed.)
listed() { local e=($(extents "$list")); [ "${e[2]}" -gt 0 ] || ! visible "$list"; }
title_bar=
case "$wm" in
none | deaf) ;;
*)
  wait_until 5 listed || fail "the playlist window has no title bar under $wm"
  title_bar=$(extents "$list" | cut -d' ' -f3)
  visible "$list" || title_bar="not seen (the window hid itself first)"
  ;;
esac
# On a Wayland desktop the player's windows are found on XWayland's display: it chose X11 there.
if compositor; then
  grep -q '^kestrofon: native Wayland' "$scratch/player.err" && fail "under $wm the player ran natively on Wayland"
fi

# The first-run places are the frames' places: the player at (480, 0), the
# playlist window's title bar on the screen.
# (A loaded machine's compositor may frame a window a moment before it moves it to make room for the frame.)
list_on_screen() { local at=($(frame "$list")); [ "${at[1]}" -ge 0 ] && [ "${at[0]}" -ge 0 ]; }
player_at_start() { near "$(frame "$player")" "480 0" 0; }
wait_until 5 player_at_start || fail "the player's frame starts at $(frame "$player"), not 480 0"
wait_until 5 list_on_screen || fail "the playlist window's frame starts off the screen: $(frame "$list")"
# Both frames lie wholly on the screen.
screen=($(xwininfo -root | sed -n 's/^ *\(Width\|Height\): *//p'))
for window in "$player" "$list"; do
  at=($(frame "$window"))
  extents=($(extents "$window"))
  size=($(xwininfo -id "$window" | sed -n 's/^ *\(Width\|Height\): *//p'))
  right=$((at[0] + extents[0] + size[0] + extents[1])) bottom=$((at[1] + extents[2] + size[1] + extents[3]))
  [ "$right" -le "${screen[0]}" ] && [ "$bottom" -le "${screen[1]}" ] ||
    fail "a frame ends off the ${screen[0]}x${screen[1]} screen: at ${at[*]}, ending at $right $bottom"
done
echo "window-manager-test: $wm: the playlist window's title bar: ${title_bar:-none}"
if compositor; then
  # XWayland has no picture of the whole screen; the player's window, drawn whole, is on the X side.
  import -window "$player" "$scratch/player.png" || fail "no picture of the player's window"
  "$here/find-player.py" "$scratch/player.png" "$here/../../res/bitmaps" > /dev/null ||
    fail "the player's window is not drawn whole"
  [ -z "$shot" ] || cp "$scratch/player.png" "$shot"
elif [ -n "$shot" ]; then
  import -window root "$shot" || true
fi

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

if [ "$wm" != none ] && [ "$wm" != deaf ]; then
  start_player --enqueue
  # The player stays on top, as the window manager keeps it.
  xprop -id "$player" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
    fail "the player is not kept on top: $(xprop -id "$player" _NET_WM_STATE)"
  # The playlist window counts down in its title and hides on its own; the player stays.
  wait_until 15 sh -c "! xwininfo -id $list | grep -q IsViewable" || fail "the playlist window did not hide on its own"
  visible "$player" || fail "the player hid with the playlist window"
  # A second start brings back the running player, which the user minimized, and ends at once.
  # (A compositor keeps a minimized X window mapped: its state tells.)
  iconic() { xprop -id "$player" WM_STATE | grep -q 'window state: Iconic'; }
  xdotool windowminimize "$player"
  wait_until 10 iconic || fail "the player cannot be minimized"
  timeout 15 "$bin/kestrofon" >> "$scratch/second.out" 2>&1 || fail "the second start did not end promptly"
  wait_until 10 sh -c "! xprop -id $player WM_STATE | grep -q 'window state: Iconic'" ||
    fail "a second start left the running player minimized"
  visible "$player" || fail "a second start left the running player unmapped"
  stop_player
fi
echo "window-manager-test: $wm: all as wanted"

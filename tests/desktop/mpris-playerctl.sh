#!/usr/bin/env bash
# The player as the desktop reaches it: playerctl and gdbus against the real
# program on a virtual display, with a private session bus, the test sound
# server and the panel simulator. Covers MPRIS2 (transport, position, volume,
# modes, metadata, open), the announcements of changes made by the player's own
# buttons and panel keys, the command line, and the hand-over to a running
# player. Usage (inside with-sound-server.sh): mpris-playerctl.sh BIN_DIR FIXTURES_DIR
set -euo pipefail
bin=${1:?bin dir}
fixtures=${2:?fixtures dir}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-env.sh"

pc() { playerctl -p kestrofon "$@"; }
is() { [ "$(pc "$1" 2>/dev/null)" = "$2" ]; }
expect() { wait_until 15 is "$1" "$2" || fail "playerctl $1: wanted '$2', got '$(pc "$1" 2>&1 || true)'"; }
meta() { pc metadata --format "$1" 2>/dev/null; }
meta_is() { [ "$(meta "$1")" = "$2" ]; }
expect_meta() { wait_until 15 meta_is "$1" "$2" || fail "metadata $1: wanted '$2', got '$(meta "$1" || true)'"; }

make_track a.mp3 600 "Alpha Tone" "Kestrofon Lab" "Test Album" Blues 3
make_track b.mp3 600 "Beta Tone" "Kestrofon Lab" "Test Album" Jazz 4
cp "$scratch/a.mp3" "$scratch/c d.mp3"

# --- The command line alone ---
"$bin/kestrofon" --help > "$scratch/help.out" || fail "--help exit $?"
grep -q "^Usage: kestrofon" "$scratch/help.out" && grep -q -- "--enqueue" "$scratch/help.out" || fail "--help text"
[ "$("$bin/kestrofon" --version)" = "kestrofon 0.1.0" ] || fail "--version"
status=0; "$bin/kestrofon" --no-such-option 2> "$scratch/bad.err" || status=$?
[ "$status" -eq 2 ] && grep -q "no-such-option" "$scratch/bad.err" || fail "unknown option: exit $status"

# --- The panel simulator, then the player with two files queued and one missing ---
mkfifo "$scratch/keys"
"$bin/kestrofon-paneld" --simulate --log < "$scratch/keys" > "$scratch/panel.out" 2>&1 &
pids+=($!)
exec 3> "$scratch/keys"
wait_until 10 test -S "$XDG_RUNTIME_DIR/kestrofon/zebkola" || fail "no panel socket"

"$bin/kestrofon" --enqueue "$scratch/a.mp3" "$scratch/missing.mp3" "$scratch/b.mp3" \
  > "$scratch/player.out" 2> "$scratch/player.err" &
player=$!
pids+=($player)
expect status Stopped
grep -q "missing.mp3: no such file" "$scratch/player.err" || fail "the missing file is not reported"
[ "$(tr -d '\r' < "$list_file")" = "$(printf '%s\n' "$scratch/a.mp3" "$scratch/b.mp3")" ] || fail "list file after --enqueue"

# --- The interfaces by their MPRIS2 names ---
gdbus introspect --session --dest org.mpris.MediaPlayer2.kestrofon --object-path /org/mpris/MediaPlayer2 \
  > "$scratch/introspect.out" || fail "gdbus introspect"
for name in "interface org.mpris.MediaPlayer2 " "interface org.mpris.MediaPlayer2.Player " \
  "Raise()" "Quit()" "readonly b CanQuit" "readonly b CanRaise" "readonly b HasTrackList" "readonly s Identity" \
  "readonly s DesktopEntry" "readonly as SupportedUriSchemes" "readonly as SupportedMimeTypes" \
  "Next()" "Previous()" "Pause()" "PlayPause()" "Stop()" "Play()" "Seek(in  x Offset)" \
  "SetPosition(in  o TrackId," "OpenUri(in  s Uri)" "Seeked(x Position)" \
  "readonly s PlaybackStatus" "readwrite s LoopStatus" "readwrite d Rate" "readwrite b Shuffle" \
  "readonly a{sv} Metadata" "readwrite d Volume" "readonly x Position" "readonly d MinimumRate" \
  "readonly d MaximumRate" "readonly b CanGoNext" "readonly b CanGoPrevious" "readonly b CanPlay" \
  "readonly b CanPause" "readonly b CanSeek" "readonly b CanControl"; do
  grep -qF -- "$name" "$scratch/introspect.out" || fail "introspection lacks '$name'"
done
[ "$(gdbus call --session --dest org.mpris.MediaPlayer2.kestrofon --object-path /org/mpris/MediaPlayer2 \
  --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity)" = "(<'Kestrofon'>,)" ] \
  || fail "Identity"

# --- Transport ---
playerctl --follow -p kestrofon status > "$scratch/follow.out" 2>&1 &
pids+=($!)
pc play;       expect status Playing
expect_meta "{{xesam:url}}" "file://$scratch/a.mp3"
pc pause;      expect status Paused
pc play-pause; expect status Playing
pc next;       expect_meta "{{xesam:title}}" "Beta Tone"
pc previous;   expect_meta "{{xesam:title}}" "Alpha Tone"
expect_meta "{{xesam:artist}}|{{xesam:album}}|{{xesam:genre}}|{{xesam:trackNumber}}" "Kestrofon Lab|Test Album|Blues|3"
awk -v l="$(meta "{{mpris:length}}")" 'BEGIN { exit !(l > 599000000 && l < 601000000) }' || fail "length $(meta "{{mpris:length}}")"
pc stop;       expect status Stopped
pc play;       expect status Playing

# --- Position: read, then set, and a relative seek ---
wait_until 15 awk -v p="$(pc position)" 'BEGIN { exit !(p > 0) }' || fail "position does not move"
pc position 300
p=$(pc position); awk -v p="$p" 'BEGIN { exit !(p >= 300 && p < 320) }' || fail "position after set: $p"
pc position 10-
p=$(pc position); awk -v p="$p" 'BEGIN { exit !(p >= 290 && p < 310) }' || fail "position after seek back: $p"

# --- Volume: the master volume, as the sound server's own tool sees it (wpctl on PipeWire, else pactl) ---
volume_near() { awk -v v="$(pc volume)" -v w="$1" 'BEGIN { d = v - w; exit !(d < 0.005 && d > -0.005) }'; }
if pactl info | grep -q '^Server Name: .*PipeWire'; then
  server_volume() { wpctl get-volume @DEFAULT_AUDIO_SINK@; } # "Volume: 0.40"
  set_server_volume() { wpctl set-volume @DEFAULT_AUDIO_SINK@ "$1"; }
  volume_40='^Volume: 0\.40$'
else
  server_volume() { pactl get-sink-volume @DEFAULT_SINK@; }
  set_server_volume() { pactl set-sink-volume @DEFAULT_SINK@ "$(awk -v v="$1" 'BEGIN { printf "%d%%", v * 100 }')"; }
  volume_40=' 40% '
fi
pc volume 0.4
wait_until 15 volume_near 0.4 || fail "volume $(pc volume), wanted 0.4"
server_volume | grep -q "$volume_40" || fail "the server's volume: $(server_volume)"
set_server_volume 0.7
wait_until 15 volume_near 0.7 || fail "volume $(pc volume) after the server's tool set 0.7"

# --- Modes: repeat one and repeat list refuse each other on the panel; the loop status switches cleanly ---
pc loop Track;    expect loop Track
pc loop Playlist; expect loop Playlist
pc loop None;     expect loop None
pc shuffle On;    expect shuffle On
pc shuffle Toggle; expect shuffle Off

# --- Open a file by URI: added to the list, played ---
pc open "file://$(sed 's/ /%20/g' <<< "$scratch/c d.mp3")"
expect_meta "{{xesam:url}}" "file://$(sed 's/ /%20/g' <<< "$scratch/c d.mp3")"
expect status Playing
tr -d '\r' < "$list_file" | grep -qxF "$scratch/c d.mp3" || fail "the opened file is not in the list file"

# --- What the player's own buttons and the panel keys do reaches the desktop ---
# announced STATUS: playerctl --follow has printed STATUS since the last mark.
mark() { follow_mark=$(stat -c %s "$scratch/follow.out"); }
announced() { tail -c +$((follow_mark + 1)) "$scratch/follow.out" | grep -qx "$1"; }
mark
xdotool mousemove 685 85 click 1          # the pause button
wait_until 15 announced Paused || fail "the pause button is not announced"
xdotool mousemove 633 85 click 1          # the play button (resumes)
wait_until 15 announced Playing || fail "the play button is not announced"
mark
echo stop >&3                             # the panel's stop key
wait_until 15 announced Stopped || fail "the panel's stop key is not announced"
echo play >&3                             # the panel's play key
wait_until 15 announced Playing || fail "the panel's play key is not announced"

# --- A second start hands its files over and ends at once ---
mkdir -p "$scratch/folder/Sub"
cp "$scratch/b.mp3" "$scratch/folder/Sub/z.MP3"
cp "$scratch/a.mp3" "$scratch/folder/y.mp3"
: > "$scratch/folder/notes.txt"
before=$(tr -d '\r' < "$list_file" | wc -l)
"$bin/kestrofon" --enqueue "$scratch/folder" || fail "second start (--enqueue folder): exit $?"
wait_until 10 test "$(tr -d '\r' < "$list_file" | wc -l)" -eq $((before + 2)) || fail "the folder was not added"
[ "$(tr -d '\r' < "$list_file" | tail -n 2)" = "$(printf '%s\n' "$scratch/folder/Sub/z.MP3" "$scratch/folder/y.mp3")" ] \
  || fail "the folder's files, sorted: $(tail -n 2 "$list_file")"
expect status Playing

# A file the list holds already plays where it stands, not added again.
entries=$(tr -d '\r' < "$list_file" | wc -l)
printf '%s\r\n' "b.mp3" > "$scratch/list.m3u"
"$bin/kestrofon" "$scratch/list.m3u" || fail "second start (playlist): exit $?"
expect_meta "{{xesam:title}}" "Beta Tone"
[ "$(tr -d '\r' < "$list_file" | wc -l)" -eq "$entries" ] || fail "the playlist's entry was added again"

cd "$scratch"
"$bin/kestrofon" "c d.mp3" || fail "second start (relative path): exit $?"
expect_meta "{{xesam:url}}" "file://$(sed 's/ /%20/g' <<< "$scratch/c d.mp3")"
"$bin/kestrofon" || fail "second start without files: exit $?"
kill -0 "$player" || fail "the first player ended"

# --- What no decoder takes is refused before it stops what plays ---
printf 'fLaC\0\0\0\x22 not a stream that plays here' > "$scratch/song.flac"
printf '%s\r\n' "http://radio.invalid/stream" > "$scratch/radio.m3u"
before=$(tr -d '\r' < "$list_file" | wc -l)
for refused in "$scratch/song.flac" "$scratch/radio.m3u"; do
  status=0; "$bin/kestrofon" "$refused" 2> "$scratch/refused.err" || status=$?
  [ "$status" -eq 1 ] || fail "second start ($refused): exit $status, not 1"
  grep -q "not handed to the running player" "$scratch/refused.err" || fail "no reason for $refused: $(cat "$scratch/refused.err")"
done
expect status Playing
expect_meta "{{xesam:url}}" "file://$(sed 's/ /%20/g' <<< "$scratch/c d.mp3")"
pc open "file://$scratch/song.flac" 2> "$scratch/refused.err" && fail "OpenUri took a file that cannot play"
expect status Playing
[ "$(tr -d '\r' < "$list_file" | wc -l)" -eq "$before" ] || fail "a refused file joined the list"

# --- Quit as the power button does ---
gdbus call --session --dest org.mpris.MediaPlayer2.kestrofon --object-path /org/mpris/MediaPlayer2 \
  --method org.mpris.MediaPlayer2.Quit > /dev/null || fail "Quit"
status=0; wait "$player" || status=$?
[ "$status" -eq 0 ] || fail "player exit status $status after Quit"

# --- Without a session bus the player runs, and says so once ---
DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus" "$bin/kestrofon" "$scratch/a.mp3" \
  > "$scratch/nobus.out" 2> "$scratch/nobus.err" &
alone=$!
pids+=($alone)
wait_until 15 grep -q "no D-Bus session bus" "$scratch/nobus.err" || fail "no word about the missing bus"
sleep 1
kill -0 "$alone" || fail "the player without a bus ended"
[ "$(grep -c "session bus" "$scratch/nobus.err")" -eq 1 ] || fail "said more than once"
kill -TERM "$alone"
status=0; wait "$alone" || status=$?
[ "$status" -eq 0 ] || fail "player without a bus: exit status $status"
echo "ok: playerctl and gdbus drive the player; the command line and the hand-over work"

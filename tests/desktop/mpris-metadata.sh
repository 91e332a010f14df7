#!/usr/bin/env bash
# What the desktop's sound menu shows of each tag fixture: MPRIS Metadata read
# with playerctl from the real player (title, artist, album, track number,
# length, and the embedded picture written to the cache). Usage (inside
# with-sound-server.sh): mpris-metadata.sh BIN_DIR FIXTURES_DIR
set -euo pipefail
bin=${1:?bin dir}
fixtures=${2:?fixtures dir}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop-env.sh"
export XDG_CACHE_HOME="$scratch/cache"

pc() { playerctl -p kestrofon "$@"; }
meta() { pc metadata --format "$1" 2>/dev/null; }
meta_is() { [ "$(meta "$1")" = "$2" ]; }
expect_meta() { wait_until 15 meta_is "$1" "$2" || fail "metadata $1: wanted '$2', got '$(meta "$1" || true)'"; }

files=(v1-only v2-only both untagged cyrillic picture)
paths=()
for f in "${files[@]}"; do paths+=("$fixtures/tags/$f.mp3"); done
"$bin/kestrofon" --enqueue "${paths[@]}" > "$scratch/player.out" 2> "$scratch/player.err" &
pids+=($!)
wait_until 15 pc status || fail "the player is not on the bus"
pc loop Track # the two-second fixtures must not move on by themselves
pc play

format="{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{xesam:trackNumber}}"
expected=(
  "Only In Version One|Old Tagger|First Album|3"
  "Only In Version Two|New Tagger|Second Album|4"
  "An Extraordinarily Long Track Title That Goes On|Some Artist|Both Tags|12"
  "untagged|||"
  "Звёздная ночь|Кино|Группа крови|5"
  "With A Cover|Painter|Pictures|"
)
for i in "${!files[@]}"; do
  [ "$i" -eq 0 ] || pc next
  expect_meta "{{xesam:url}}" "file://$fixtures/tags/${files[$i]}.mp3"
  expect_meta "$format" "${expected[$i]}"
  length=$(meta "{{mpris:length}}")
  [ "$length" -gt 1900000 ] && [ "$length" -lt 2200000 ] || fail "${files[$i]}: mpris:length $length"
  if [ "${files[$i]}" != picture ]; then
    sleep 0.3
    [ -z "$(meta "{{mpris:artUrl}}")" ] || fail "${files[$i]}: an artUrl without a picture"
  fi
done

# The picture: a file in the cache named by the hash of its bytes, which are the tag's.
wait_until 15 sh -c "playerctl -p kestrofon metadata mpris:artUrl | grep -q '^file://'" || fail "no mpris:artUrl"
art=$(meta "{{mpris:artUrl}}")
file=${art#file://}
case "$file" in "$XDG_CACHE_HOME"/kestrofon/cover-*.png) ;; *) fail "artUrl $art is not in the cache" ;; esac
[ "$(basename "$file" .png)" = "cover-$(sha256sum < "$file" | cut -d' ' -f1)" ] || fail "the name is not its bytes' hash"
[ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the cover is no PNG"

# Played again, the same picture is not written again.
before=$(stat -c %Y.%i "$file")
sleep 1.1
pc previous; expect_meta "{{xesam:title}}" "Звёздная ночь"
pc next;     expect_meta "{{mpris:artUrl}}" "$art"
[ "$(stat -c %Y.%i "$file")" = "$before" ] || fail "the cover was written again"
[ "$(ls "$XDG_CACHE_HOME/kestrofon" | wc -l)" -eq 1 ] || fail "the cache holds: $(ls "$XDG_CACHE_HOME/kestrofon")"
echo "ok: MPRIS metadata of the tag fixtures, and their picture written once"

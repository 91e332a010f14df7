#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop reads:
# the desktop entry and the AppStream metadata pass their validators, the
# installed kestrofon-info runs, the icon's PNGs have the sizes their folders
# say, every man page formats without a warning, and the ID3v2 reader module
# lies where the player looks for it.
# Usage: install-test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install-test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in kestrofon kestrofon-info kestrofon-mci kestrofon-paneld; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "the man page of $program is missing"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$prefix/share/man/man1/$program.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$program.1.gz: $warnings"
done

# The player loads its ID3v2 reader from the folder it was built to look in, relative to its own.
module=$(find "$prefix" -name kestrofon-id3v2.so | head -n1)
[ -n "$module" ] || fail "the ID3v2 reader module is missing"
from_bin=$(realpath --relative-to="$prefix/bin" "$(dirname "$module")")
grep -qaF "$from_bin" "$prefix/bin/kestrofon" || fail "kestrofon does not look for its module in $from_bin"
if ldd "$module" | grep -q "not found"; then fail "the module's libraries are missing"; fi

desktop="$prefix/share/applications/kestrofon.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
grep -qx 'Exec=kestrofon %F' "$desktop" || fail "Exec line"
grep -q '^MimeType=audio/mpeg;.*audio/flac;.*audio/x-opus+ogg;.*audio/x-wav;.*audio/mp4;.*audio/x-mpegurl;' "$desktop" \
  || fail "MimeType line"
grep -qx 'Categories=AudioVideo;Audio;Player;' "$desktop" || fail "Categories line"
grep -qx 'Icon=kestrofon' "$desktop" || fail "Icon line"

metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
grep -q '<caption>' "$metainfo" || fail "the screenshot has no description"

version=$("$prefix/bin/kestrofon-info" --version)
[ "$version" = "kestrofon-info $(sed -n 's/^project(Kestrofon VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
  fail "kestrofon-info --version said '$version'"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for png in "$prefix"/share/icons/hicolor/*/apps/kestrofon.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$size" = "$folder" ] || fail "$png is $size"
done
[ "$(ls "$prefix"/share/icons/hicolor/*/apps/kestrofon.png | wc -l)" -eq 8 ] || fail "not 8 PNG sizes"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/kestrofon.svg" || fail "no scalable icon"
echo "install-test: all installed files check out"

#!/usr/bin/env bash
# Tries the Debian packages as a user gets them: lintian finds no error in
# them and no warning, they have no maintainer scripts, `apt-get install
# ./PACKAGE` installs the player on this machine without FFmpeg, the installed
# programs run, the desktop finds the menu entry, the icon and the man pages
# where it looks, an AAC file is refused with a reason that names
# kestrofon-ffmpeg until that package (found beside PACKAGE) is installed too
# and plays it, and removing them leaves none of their files behind. The
# machine ends as it began, also when a check fails: the packages and any
# package that apt-get pulled in with them are purged again.
# Needs root (it installs system-wide), ffmpeg (to make the AAC file), and the
# packages must not be installed already. Run it alone: scripts/test.sh runs it
# as a step of its own.
# Usage: package-test.sh PACKAGE.deb MP3-FIXTURE
set -euo pipefail
deb=$(realpath "$1")
fixture=$(realpath "$2")
fail() { echo "package-test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root: it installs the package with apt-get"
for package in kestrofon kestrofon-ffmpeg; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "$package is installed already; this test installs and removes it, so remove it first"
  fi
done
version=$(dpkg-deb -f "$deb" Version)
ffmpeg_deb=$(dirname "$deb")/kestrofon-ffmpeg_${version}_$(dpkg-deb -f "$deb" Architecture).deb
[ -f "$ffmpeg_deb" ] || fail "no $ffmpeg_deb beside the player's package"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-package.XXXXXX")
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=600) # another apt-get may hold the lock for a while
cleanup() {
  # The libraries apt-get pulled in with the package go again with it; nothing else is touched.
  "${apt[@]}" purge kestrofon-ffmpeg kestrofon $(cat "$scratch"/pulled-in* 2>/dev/null) >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# 1. The package itself. Lintian's info tags (I:) are not failures; cmake/KestrofonPackage.cmake says why
# each one it gives stays.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" "$ffmpeg_deb" > "$scratch/lintian" 2>&1 ||
  { cat "$scratch/lintian" >&2; fail "lintian reports errors or warnings, or did not run"; }
echo "package-test: lintian: no errors, no warnings"
for package in "$deb" "$ffmpeg_deb"; do
  rm -rf "$scratch/control"
  dpkg-deb -e "$package" "$scratch/control"
  extra=$(ls "$scratch/control" | grep -vxE 'control|md5sums' || true)
  [ -z "$extra" ] || fail "maintainer scripts or other control files that are not needed: $extra"
  [ "$(dpkg-deb -f "$package" Section)" = sound ] || fail "section $(dpkg-deb -f "$package" Section)"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libmpg123-0 libasound2 libqt6widgets6 libtag1v5; do
  grep -q "$library" <<<"$depends" || fail "Depends names no $library: $depends"
done
# The player runs without FFmpeg, and recommends the package that plays AAC through it.
if grep -qE 'libav|libswresample' <<<"$depends"; then fail "the player depends on FFmpeg: $depends"; fi
[ "$(dpkg-deb -f "$deb" Recommends)" = kestrofon-ffmpeg ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
ffmpeg_depends=$(dpkg-deb -f "$ffmpeg_deb" Depends)
for library in "kestrofon (= $version)" libavformat libavcodec libavutil libswresample; do
  grep -qF "$library" <<<"$ffmpeg_depends" || fail "kestrofon-ffmpeg's Depends names no $library: $ffmpeg_depends"
done

# 2. Install the player alone (apt-get would take a recommended package from an archive), noting what was there
# before.
"${apt[@]}" install -s --no-install-recommends "$deb" | awk '$1 == "Inst" && $2 != "kestrofon" { print $2 }' \
  > "$scratch/pulled-in"
# Which of their paths existed before: folders such as /usr/share/icons/hicolor/16x16/apps stay.
for package in "$deb" "$ffmpeg_deb"; do dpkg-deb --fsys-tarfile "$package" | tar -t; done |
  sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort -u | while read -r path; do
  [ -e "$path" ] && echo "$path"
done | sort > "$scratch/existed" || true
"${apt[@]}" install --no-install-recommends "$deb" > "$scratch/apt-install" 2>&1 ||
  { cat "$scratch/apt-install" >&2; fail "apt-get install"; }
dpkg -L kestrofon | sort > "$scratch/owned"

# 3. The installed programs, found on the PATH as a user's shell finds them.
hash -r
[ "$(command -v kestrofon)" = /usr/bin/kestrofon ] || fail "kestrofon is $(command -v kestrofon || echo missing)"
version=$(QT_QPA_PLATFORM=offscreen kestrofon --version) || fail "kestrofon --version failed"
[ "$version" = "kestrofon $(dpkg-deb -f "$deb" Version)" ] || fail "kestrofon --version said '$version'"
report=$(kestrofon-info "$fixture") || fail "kestrofon-info $fixture failed"
grep -q '^# of frames: [1-9]' <<<"$report" || fail "kestrofon-info printed: $report"
echo "package-test: installed: $version; kestrofon-info reads $(basename "$fixture")"
module=$(grep '/kestrofon-id3v2\.so$' "$scratch/owned") || fail "no ID3v2 module"
[ "$(dirname "$module")" = "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kestrofon" ] ||
  fail "the module lies in $(dirname "$module")"
if ldd "$module" /usr/bin/kestrofon | grep -q 'not found'; then fail "libraries missing"; fi

# 4. AAC: without kestrofon-ffmpeg an .m4a is refused with a reason that names it; with it, the file opens with its
# length; without it again, the player is as it was.
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=1.5 -c:a aac "$scratch/tone.m4a" ||
  fail "ffmpeg cannot make an AAC file"
open_m4a() { kestrofon-mci "open \"$scratch/tone.m4a\" type mpegvideo alias mpeg" 'status mpeg length' 'close mpeg' 2>&1; }
refused() {
  local said
  said=$(open_m4a) && fail "kestrofon-mci opened an AAC file without kestrofon-ffmpeg: $said"
  grep -q 'kestrofon-ffmpeg' <<<"$said" || fail "the reason for refusing an AAC file names no kestrofon-ffmpeg: $said"
}
refused
"${apt[@]}" install -s "$ffmpeg_deb" | awk '$1 == "Inst" && $2 != "kestrofon-ffmpeg" { print $2 }' \
  > "$scratch/pulled-in-ffmpeg"
"${apt[@]}" install "$ffmpeg_deb" > "$scratch/apt-install" 2>&1 ||
  { cat "$scratch/apt-install" >&2; fail "apt-get install kestrofon-ffmpeg"; }
dpkg -L kestrofon-ffmpeg | sort > "$scratch/owned-ffmpeg"
ffmpeg_module=$(grep '/kestrofon-ffmpeg\.so$' "$scratch/owned-ffmpeg") || fail "no FFmpeg module"
[ "$(dirname "$ffmpeg_module")" = "$(dirname "$module")" ] || fail "the FFmpeg module lies in $(dirname "$ffmpeg_module")"
if ldd "$ffmpeg_module" | grep -q 'not found'; then fail "libraries of the FFmpeg module missing"; fi
said=$(open_m4a) || fail "kestrofon-mci did not open an AAC file with kestrofon-ffmpeg: $said"
grep -qx '0 1500' <<<"$said" || fail "the AAC file's length: $said"
"${apt[@]}" purge kestrofon-ffmpeg > "$scratch/apt-purge" 2>&1 || { cat "$scratch/apt-purge" >&2; fail "apt-get purge kestrofon-ffmpeg"; }
[ ! -e "$ffmpeg_module" ] || fail "the FFmpeg module stays after its package's removal"
refused
echo "package-test: an AAC file plays with kestrofon-ffmpeg ($(basename "$ffmpeg_deb")), and is refused with its name without it"

# 5. Where a desktop looks: the menu entry and icon in XDG_DATA_DIRS (/usr/share), the manual in man's path.
desktop=/usr/share/applications/kestrofon.desktop
[ -f "$desktop" ] || fail "no $desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [ -f "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named $icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
if [ -f /usr/share/applications/mimeinfo.cache ]; then # the desktop database's trigger ran
  grep -q '^audio/mpeg=.*kestrofon\.desktop' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop database does not offer kestrofon for audio/mpeg"
fi
for program in kestrofon kestrofon-info kestrofon-mci kestrofon-paneld; do
  [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] || fail "man -w $program: $(man -w "$program")"
done

# 6. Remove it: nothing either package owned stays, but the folders that were there before.
"${apt[@]}" purge kestrofon > "$scratch/apt-purge" 2>&1 || { cat "$scratch/apt-purge" >&2; fail "apt-get purge"; }
! dpkg-query -W -f='${Status}' kestrofon 2>/dev/null | grep -q 'ok installed' || fail "still installed"
left=$(sort -u "$scratch/owned" "$scratch/owned-ffmpeg" | comm -23 - "$scratch/existed" | while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] && echo "$path"
done || true)
[ -z "$left" ] || fail "left behind after removal: $left"
echo "package-test: $(wc -l < "$scratch/owned") paths installed, none left after removal"

#!/usr/bin/env bash
# Tries the Debian package as a user gets it: lintian finds no error in it
# and no warning, it has no maintainer scripts, `apt-get install ./PACKAGE`
# installs it on this machine, the installed programs run, the desktop finds
# the menu entry, the icon and the man pages where it looks, and removing it
# leaves none of its files behind. The machine ends as it began, also when a
# check fails: the package and any package that apt-get pulled in with it are
# purged again.
# Needs root (it installs system-wide), and the package must not be installed
# already. Run it alone: scripts/test.sh runs it as a step of its own.
# Usage: package-test.sh PACKAGE.deb MP3-FIXTURE
set -euo pipefail
deb=$(realpath "$1")
fixture=$(realpath "$2")
fail() { echo "package-test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root: it installs the package with apt-get"
if dpkg-query -W -f='${Status}' kestrofon 2>/dev/null | grep -q 'ok installed'; then
  fail "kestrofon is installed already; this test installs and removes it, so remove it first"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-package.XXXXXX")
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=600) # another apt-get may hold the lock for a while
cleanup() {
  # The libraries apt-get pulled in with the package go again with it; nothing else is touched.
  "${apt[@]}" purge kestrofon $(cat "$scratch/pulled-in" 2>/dev/null) >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# 1. The package itself. Lintian's info tags (I:) are not failures; cmake/KestrofonPackage.cmake says why
# each one it gives stays.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" > "$scratch/lintian" 2>&1 ||
  { cat "$scratch/lintian" >&2; fail "lintian reports errors or warnings, or did not run"; }
echo "package-test: lintian: no errors, no warnings"
dpkg-deb -e "$deb" "$scratch/control"
extra=$(ls "$scratch/control" | grep -vxE 'control|md5sums' || true)
[ -z "$extra" ] || fail "maintainer scripts or other control files that are not needed: $extra"
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "section $(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libmpg123-0 libasound2 libqt6widgets6 libtag1v5; do
  grep -q "$library" <<<"$depends" || fail "Depends names no $library: $depends"
done

# 2. Install it, noting what was there before.
"${apt[@]}" install -s "$deb" | awk '$1 == "Inst" && $2 != "kestrofon" { print $2 }' > "$scratch/pulled-in"
# Which of its paths existed before: folders such as /usr/share/icons/hicolor/16x16/apps stay.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' | while read -r path; do
  [ -e "$path" ] && echo "$path"
done | sort > "$scratch/existed" || true
"${apt[@]}" install "$deb" > "$scratch/apt-install" 2>&1 || { cat "$scratch/apt-install" >&2; fail "apt-get install"; }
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

# 4. Where a desktop looks: the menu entry and icon in XDG_DATA_DIRS (/usr/share), the manual in man's path.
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

# 5. Remove it: nothing it owned stays, but the folders that were there before.
"${apt[@]}" purge kestrofon > "$scratch/apt-purge" 2>&1 || { cat "$scratch/apt-purge" >&2; fail "apt-get purge"; }
! dpkg-query -W -f='${Status}' kestrofon 2>/dev/null | grep -q 'ok installed' || fail "still installed"
left=$(comm -23 "$scratch/owned" "$scratch/existed" | while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] && echo "$path"
done || true)
[ -z "$left" ] || fail "left behind after removal: $left"
echo "package-test: $(wc -l < "$scratch/owned") paths installed, none left after removal"

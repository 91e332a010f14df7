#!/usr/bin/env bash
# Installs every Debian package Kestrofon needs to build, test and run.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libmpg123-dev libasound2-dev libtag1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  xvfb xauth x11-apps xdotool libxcb1-dev
  desktop-file-utils appstream librsvg2-bin man-db
  dbus dbus-bin dbus-daemon libglib2.0-bin playerctl
  sox libsox-fmt-mp3 lame twolame mpg123 mp3info ffmpeg hyperfine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Installs the Debian packages one role needs. Idempotent and quiet when
# everything is already there.
#   run   build the player and its tools, and run them, also headless (a
#         virtual display and a private sound server for the demo)
#   test  all of run, and what the tests, the package test, the fuzzing, the
#         benchmarks and the scripts that make fixtures and icons use
# Usage: install-deps.sh run|test [--list]
# With --list, prints the role's packages one a line and installs nothing.
set -euo pipefail

usage() { echo "usage: install-deps.sh run|test [--list]" >&2; exit 2; }

run=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libmpg123-dev libasound2-dev libtag1-dev libfontconfig-dev
  libflac-dev libvorbis-dev libopusfile-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  dbus
  xvfb xauth
  pulseaudio pulseaudio-utils libasound2-plugins
)
test=(
  # the unit tests and the benchmarks; the one font the tests that compare pixels draw with (tests/fonts.conf)
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
  # the desktop tests: a window tool, a session bus, MPRIS from outside, the installed files' validators
  xdotool x11-utils dbus-bin dbus-daemon libglib2.0-bin playerctl
  desktop-file-utils appstream man-db
  # the desktops the windows are tested on: a window manager, a headless Wayland compositor with XWayland,
  # the toolkit's Wayland platform, and pictures of the screen
  openbox weston xwayland qt6-wayland imagemagick
  # the desktops and sound server most people run: GNOME's and KDE's compositors (XWayland above) and
  # KDE's window frames (Breeze, which the full desktop brings), and PipeWire with its session manager and
  # PulseAudio service; its ALSA plugin is unpacked by with-sound-server.sh, never installed (pipewire-alsa
  # removes pulseaudio); ss finds the server that a test stops
  mutter kwin-wayland kwin-style-breeze pipewire wireplumber pipewire-pulse iproute2
  # the Debian package and its test
  dpkg-dev file lintian
  # the fuzz targets (libFuzzer)
  clang libclang-rt-dev
  # the scripts that make the fixtures and the icon's pictures
  python3 sox lame twolame librsvg2-bin python3-mutagen
  # the reference decoders and encoders the format tests measure against and make their files with
  flac vorbis-tools opus-tools
  # the peers the benchmarks measure against
  mpg123 mp3info ffmpeg hyperfine audacious qmmp
)

[ $# -ge 1 ] || usage
case "$1" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) usage ;;
esac
if [ $# -ge 2 ]; then
  [ $# -eq 2 ] && [ "$2" = --list ] || usage
  printf '%s\n' "${packages[@]}"
  exit 0
fi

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

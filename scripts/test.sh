#!/usr/bin/env bash
# Installs what testing needs, builds, and runs every test: once in a normal build and
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, each time
# against a private sound server (the sound tests that play, pause, seek and
# set the volume once more on PipeWire, in the first pass); then each fuzz target for 20 seconds. Set
# KESTROFON_SKIP_SANITIZE=1 to skip the second pass and the fuzzing while
# iterating, KESTROFON_SKIP_FUZZ=1 to skip the fuzzing alone. Between the two
# passes the Debian package is built, installed, tried and removed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh test
# The source folders include one another in one direction only.
python3 scripts/check-includes.py

# Tests never see the real home folder.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrofon-test-home.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
run_suite() { # build-dir [ctest arguments]
  HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen \
    scripts/with-sound-server.sh ctest --test-dir "$@" --output-on-failure -j2
}

# scripts/run.sh leaves the tests and benchmarks out of this build; put them back.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROFON_BUILD_TESTS=ON -DKESTROFON_BUILD_BENCH=ON \
  >/dev/null
cmake --build build
run_suite build

# The Debian package, made from this build, installed on this machine with apt-get, tried and removed
# again. It installs system-wide, so it runs as root, and alone: never beside the suite's parallel tests.
# KESTROFON_SKIP_PACKAGE=1 skips it.
if [ "${KESTROFON_SKIP_PACKAGE:-0}" != 1 ]; then
  deb=$(scripts/package.sh build)
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo tests/desktop/package-test.sh "$deb" tests/fixtures/id3v1-1.mp3
fi

# The second pass looks for faults in our code. The sound tests' second round on PipeWire and the windows
# under GNOME's and KDE's compositors run our code as the PulseAudio, openbox and weston tests do: the first
# pass has them, and the second saves their minutes.
sanitize_skips=(-LE pipewire -E '^window_manager_(mutter|kwin)$')
if [ "${KESTROFON_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROFON_SANITIZE=ON \
    -DKESTROFON_BUILD_BENCH=OFF >/dev/null
  cmake --build build-sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-sanitize "${sanitize_skips[@]}"
fi

if [ "${KESTROFON_SKIP_SANITIZE:-0}" != 1 ] && [ "${KESTROFON_SKIP_FUZZ:-0}" != 1 ]; then
  scripts/fuzz.sh 20
fi

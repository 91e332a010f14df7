#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/), over a libmpg123 built the same way from Debian's source
# (scripts/build-asan-mpg123.sh), and runs each for SECONDS (default 60), one after another.
# Usage: fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its committed seeds and regressions and keeps what it finds in
# build-fuzz/corpus/NAME, outside the repository. A crash, timeout or leak stops with a non-zero exit and
# leaves the input in build-fuzz/artifacts/NAME/: commit it to tests/fuzz/regressions/NAME/ with the fix,
# where the normal test build replays it. The last lines of each log (build-fuzz/logs/NAME.log) give the
# executions per second and the coverage reached.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
shift || true
build=${KESTROFON_FUZZ_BUILD:-build-fuzz}

# libmpg123 itself is fuzzed too: built from Debian's source with the same sanitizers and coverage.
mpg123_prefix=$(realpath -m "$build/mpg123-asan")
scripts/build-asan-mpg123.sh "$mpg123_prefix"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DKESTROFON_FUZZ=ON -DKESTROFON_BUILD_BENCH=OFF -DKESTROFON_MPG123_PREFIX="$mpg123_prefix" \
  "${launcher[@]}" >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(mp3file mpegstream mp4stream listfile mediacommand panel flac vorbis opus wave trackdescription)
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
status=0
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  read -r -a seeds <"$build/fuzz-seeds/$name"
  echo "fuzz: $name for ${seconds}s" >&2
  # New inputs go to the first folder only; the seed folders are read, never written.
  if "$build/bin/fuzz_$name" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/logs/$name.log" 2>&1; then
    grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' \
      "$build/logs/$name.log" | sed "s/^/fuzz: $name: /" >&2
  else
    echo "fuzz: $name FAILED, see $build/logs/$name.log and $artifacts/" >&2
    tail -n 40 "$build/logs/$name.log" >&2
    status=1
  fi
done
exit $status

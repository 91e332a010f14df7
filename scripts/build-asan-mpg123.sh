#!/usr/bin/env bash
# Builds the libmpg123 this machine has installed, from Debian's own source with Debian's patches, as a
# static library under AddressSanitizer and UndefinedBehaviorSanitizer with libFuzzer's coverage, and installs
# it into PREFIX (lib/libmpg123.a, include/, lib/pkgconfig/libmpg123.pc). The fuzz build links it in place of
# the system's, so that the fuzzer sees into the decoder and a bad read or write inside it stops the run.
# Usage: build-asan-mpg123.sh PREFIX
#
# The source comes through apt with a private package state (the system's own sources as deb-src, nothing
# of the system's apt changed): apt checks the source description against Debian's signed index, and each
# archive is checked here against the description's SHA-256 before it is unpacked. Nothing downloaded runs
# unless it passed both. A PREFIX already built from the same version is kept.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$(realpath -m "$1")
version=$(dpkg-query -W -f='${Version}' libmpg123-dev)
stamp="$prefix/.built-from"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "mpg123 $version" ]; then
  exit 0
fi

work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$list" >"$work/sources.list.d/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/sources.list.d/sources.list"
fi
apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sources.list.d"
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1)
[ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
"${apt[@]}" update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }

# Upstream's detached signature is listed in the description but not always on the mirror; the archives
# that are unpacked are the two checked below.
(cd "$work/download" && "${apt[@]}" source --download-only "mpg123=$version" >>"$work/apt.log" 2>&1) || true
dsc=$(ls "$work/download"/mpg123_*.dsc 2>/dev/null | head -n 1)
[ -n "$dsc" ] || { cat "$work/apt.log" >&2; echo "no source description for mpg123 $version" >&2; exit 1; }
orig="" debian=""
while read -r sum size name; do
  case "$name" in
    *.asc) continue ;;
    *.orig.tar.*) orig=$name ;;
    *.debian.tar.*) debian=$name ;;
    *) continue ;;
  esac
  echo "$sum  $work/download/$name" | sha256sum --quiet -c - ||
    { echo "mpg123 source: $name does not match its description" >&2; exit 1; }
  [ "$(stat -c %s "$work/download/$name")" = "$size" ]
done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
[ -n "$orig" ] && [ -n "$debian" ] || { echo "mpg123 source: archives missing from $dsc" >&2; exit 1; }

src="$work/mpg123"
mkdir -p "$src"
tar -xf "$work/download/$orig" -C "$src" --strip-components=1
tar -xf "$work/download/$debian" -C "$src"
if [ -f "$src/debian/patches/series" ]; then
  while read -r patch _; do
    case "$patch" in '' | \#*) continue ;; esac
    patch -d "$src" -p1 --quiet <"$src/debian/patches/$patch"
  done <"$src/debian/patches/series"
fi

# The portable C decoder (no hand-written assembly, which neither sanitizer nor coverage can see).
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
(
  cd "$src"
  CC=clang CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined" ./configure --prefix="$prefix" \
    --disable-components --enable-libmpg123 --with-cpu=generic --enable-static --disable-shared --with-pic \
    >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; exit 1; }
  make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -n 30 "$work/make.log" >&2; exit 1; }
  make install >>"$work/make.log" 2>&1
)
echo "mpg123 $version" >"$stamp"
rm -rf "$work"

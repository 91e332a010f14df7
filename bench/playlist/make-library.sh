#!/usr/bin/env bash
# Makes a music library of small real MP3s for the playlist benchmark: N files
# (10,000 by default) in artist and album folders, copies of a few short tones
# encoded with lame, tagged the ways real files are (ID3v2 mostly; some with
# ID3v1 only, some untagged) by mutagen, the library of mid3v2. Writes the
# list DIR/library.m3u of their paths.
#   bench/playlist/make-library.sh DIR [N]
# Needs sox, lame and python3-mutagen (scripts/install-deps.sh test).
set -euo pipefail
dir=${1:?usage: make-library.sh DIR [N]}
count=${2:-10000}
mkdir -p "$dir/tones"
for seconds in 1 2 3 4; do
  tone="$dir/tones/$seconds.mp3"
  [ -s "$tone" ] && continue
  sox -n -r 22050 -c 1 -b 16 "$dir/tones/$seconds.wav" synth "$seconds" sine $((200 + 60 * seconds)) gain -12
  lame --quiet --noreplaygain -b 32 --cbr -t "$dir/tones/$seconds.wav" "$tone"
  rm -f "$dir/tones/$seconds.wav"
done
# The system's Python, where python3-mutagen lives.
/usr/bin/python3 - "$dir" "$count" <<'PY'
import os, shutil, sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK

root, count = sys.argv[1], int(sys.argv[2])
words = ["Night", "River", "Glass", "Summer", "Engine", "Paper", "Silver", "Echo", "Winter", "Garden",
         "Signal", "Harbour", "Lantern", "Static", "Velvet", "Orbit"]
paths = []
for i in range(count):
    artist = f"Artist {i // 120:03d} {words[i // 120 % len(words)]}"
    album = f"Album {i // 12 % 10} {words[i // 12 % len(words)]}"
    track = i % 12 + 1
    title = f"{words[i % len(words)]} {words[(i * 7) % len(words)]} {i}"
    folder = os.path.join(root, "music", artist, album)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{track:02d} {title}.mp3")
    paths.append(path)
    if os.path.exists(path):
        continue
    shutil.copyfile(os.path.join(root, "tones", f"{i % 4 + 1}.mp3"), path)
    kind = i % 20
    if kind == 19:
        continue  # untagged
    if kind == 18:
        # ID3v1 only: 128 bytes at the end.
        field = lambda text, size: text.encode("latin-1")[:size].ljust(size, b"\0")
        tag = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + b"2001" + field("", 28) \
            + b"\0" + bytes([track]) + bytes([17])
        with open(path, "ab") as f:
            f.write(tag)
        continue
    tags = ID3()
    tags.add(TIT2(encoding=3, text=title))
    tags.add(TPE1(encoding=3, text=artist))
    tags.add(TALB(encoding=3, text=album))
    tags.add(TRCK(encoding=3, text=str(track)))
    tags.save(path, v2_version=3)
with open(os.path.join(root, "library.m3u"), "w") as f:
    f.write("".join(p + "\r\n" for p in paths))
PY
echo "$dir/library.m3u: $count entries"

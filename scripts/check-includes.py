#!/usr/bin/env python3
"""Checks that the folders under src/ include one another in one direction only.

Each folder has a level; a file may include from its own folder and from
folders of lower levels. An include that points up or sideways fails the check
with the offending line. With --table, prints which folder includes which.
"""
import os
import re
import sys
from collections import defaultdict

# Lowest first. Folders on one line are at one level and do not include one another.
LEVELS = [
    ["platform"],
    ["text"],
    ["widgets", "trackinfo", "volume", "places", "settings"],
    ["slider", "edittrack"],
    ["playlist"],
    ["panel"],
    ["app"],
    ["desktop"],
    ["main"],
]
LEVEL = {folder: n for n, row in enumerate(LEVELS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]*"')


def scan(src):
    """Yields (folder, included folder, file, line number, line)."""
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            folder = os.path.relpath(path, src).split(os.sep)[0]
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and os.path.isdir(os.path.join(src, m.group(1))):
                        yield folder, m.group(1), path, number, line.rstrip()


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(top, "src")
    uses = defaultdict(int)
    faults = []
    for folder, target, path, number, line in scan(src):
        if folder == target:
            continue
        uses[(folder, target)] += 1
        if folder not in LEVEL or target not in LEVEL:
            faults.append(f"{os.path.relpath(path, top)}:{number}: {line}  (folder without a level)")
        elif LEVEL[target] >= LEVEL[folder]:
            faults.append(f"{os.path.relpath(path, top)}:{number}: {line}  ({folder} may not include {target})")
    if "--table" in sys.argv:
        for (folder, target), count in sorted(uses.items()):
            print(f"{folder:>10} -> {target:<10} {count}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the direction", file=sys.stderr)
        return 1
    print("check-includes: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

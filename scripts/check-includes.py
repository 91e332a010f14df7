#!/usr/bin/env python3
"""Checks that the source folders include one another in one direction only.

Each folder under src/ has a level; a file may include from its own folder and
from folders of lower levels. The sub-folders of src/platform/ are levelled
among themselves the same way. A tool (a folder under tools/) may include from
any folder under src/ and from its own folder, never from another tool, and
nothing under src/ includes from a tool. An include that breaks a rule fails
the check with the offending line. With --table, prints which folder includes
which: the src/ folders, the platform/ sub-folders and the tools.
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
# The sub-folders of platform/, lowest first, in the same way.
PLATFORM_LEVELS = [
    ["dialogs", "drives", "files", "mixer", "ports", "res", "system"],
    ["device", "media"],
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def levels(rows):
    return {folder: n for n, row in enumerate(rows) for folder in row}


LEVEL = levels(LEVELS)
PLATFORM_LEVEL = levels(PLATFORM_LEVELS)


def sources(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def resolve(path, include, roots):
    """The file an include names, as the compiler finds it: beside the including file first, then under
    each root whose folder the include starts with. None for a header from elsewhere."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), include))
    if os.path.isfile(beside):
        return beside
    first = include.split("/")[0]
    if "/" in include and first not in (".", ".."):
        for root in roots:
            if os.path.isdir(os.path.join(root, first)):
                return os.path.normpath(os.path.join(root, include))
    return None


def place(path, top):
    """(area, folder, sub-folder) of a file: area is "src" or "tools"; the sub-folder only under platform/."""
    parts = os.path.relpath(path, top).split(os.sep)
    if len(parts) < 3 or parts[0] not in ("src", "tools"):
        return None
    sub = parts[2] if parts[0] == "src" and parts[1] == "platform" and len(parts) > 3 else None
    return parts[0], parts[1], sub


def scan(top):
    """Yields (including file's place, included file's place, file, line number, line)."""
    roots = [os.path.join(top, "src"), os.path.join(top, "tools")]
    for root in roots:
        for path in sources(root):
            here = place(path, top)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(path, m.group(1), roots)
                    there = place(target, top) if target else None
                    if here and there:
                        yield here, there, path, number, line.rstrip()


def judge(here, there, uses):
    """Counts the include in its table; returns why it is not allowed, or None."""
    area, folder, sub = here
    target_area, target, target_sub = there
    if area == "tools":
        if target_area == "tools":
            return None if target == folder else f"{folder} may not include another tool, {target}"
        uses["tools"][(folder, target)] += 1
        return None
    if target_area == "tools":
        return f"{folder} may not include the tool {target}"
    if folder != target:
        uses["src"][(folder, target)] += 1
        if folder not in LEVEL or target not in LEVEL:
            return "folder without a level"
        return f"{folder} may not include {target}" if LEVEL[target] >= LEVEL[folder] else None
    if folder != "platform" or target_sub is None or sub == target_sub:
        return None
    uses["platform"][(sub, target_sub)] += 1
    if sub not in PLATFORM_LEVEL or target_sub not in PLATFORM_LEVEL:
        return "platform folder without a level"
    if PLATFORM_LEVEL[target_sub] >= PLATFORM_LEVEL[sub]:
        return f"platform/{sub} may not include platform/{target_sub}"
    return None


def print_table(title, uses, width):
    if title:
        print(f"\n{title}")
    for (folder, target), count in sorted(uses.items()):
        print(f"{folder:>{width}} -> {target:<10} {count}")


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    uses = {"src": defaultdict(int), "platform": defaultdict(int), "tools": defaultdict(int)}
    faults = []
    for here, there, path, number, line in scan(top):
        why = judge(here, there, uses)
        if why:
            faults.append(f"{os.path.relpath(path, top)}:{number}: {line}  ({why})")
    if "--table" in sys.argv:
        print_table(None, uses["src"], 10)
        print_table("platform/:", uses["platform"], 10)
        print_table("tools/:", uses["tools"], 18)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-includes: {len(faults)} include(s) against the direction", file=sys.stderr)
        return 1
    print("check-includes: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

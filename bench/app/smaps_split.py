#!/usr/bin/env python3
"""The resident memory of running programs split by what holds it, from /proc/PID/smaps: the heap (brk and
anonymous memory, which is where malloc's arenas and threads' stacks live), each library (all its mappings
together), and other files (fonts, caches, the locale archive).

  smaps_split.py NAME=PID [NAME=PID ...]           a table of the programs side by side, in MB
  smaps_split.py --save FILE NAME=PID ...           the same, and the split kept in FILE as JSON
  smaps_split.py --table FILE [FILE ...]            the medians of saved splits, side by side

Rows under 0.1 MB in every program are summed into "the rest"."""
import json
import os
import statistics
import sys


def split(pid):
    parts = {}
    name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and not fields[0].endswith(":"):
                path = fields[5] if len(fields) > 5 else ""
                if path in ("", "[heap]") or path.startswith("[anon") or path == "[stack]":
                    name = "heap, anonymous, stacks"
                elif path.startswith("["):
                    name = path  # [vdso], [vvar]
                else:
                    name = os.path.basename(path)
                    if ".so" in name:
                        name = name[: name.index(".so") + 3]
            elif fields[0] == "Rss:" and name is not None:
                parts[name] = parts.get(name, 0) + int(fields[1])
    return parts


def table(columns):
    """columns: list of (program, {part: kB})."""
    rows = sorted({p for _, parts in columns for p in parts},
                  key=lambda p: -max(parts.get(p, 0) for _, parts in columns))
    shown = [p for p in rows if max(parts.get(p, 0) for _, parts in columns) >= 100]
    rest = [p for p in rows if p not in shown]
    width = max([len(p) for p in shown] + [24])
    out = ["%-*s" % (width, "resident MB") + "".join("%12s" % name for name, _ in columns)]
    for p in shown:
        out.append("%-*s" % (width, p) + "".join("%12.1f" % (parts.get(p, 0) / 1024) for _, parts in columns))
    out.append("%-*s" % (width, "the rest") +
               "".join("%12.1f" % (sum(parts.get(p, 0) for p in rest) / 1024) for _, parts in columns))
    out.append("%-*s" % (width, "total") + "".join("%12.1f" % (sum(parts.values()) / 1024) for _, parts in columns))
    return "\n".join(out)


def main(args):
    if args[:1] == ["--table"]:
        saved = [json.load(open(f)) for f in args[1:]]
        names = list(dict.fromkeys(n for s in saved for n in s))
        columns = []
        for n in names:
            runs = [s[n] for s in saved if n in s]
            parts = {p for r in runs for p in r}
            columns.append((n, {p: statistics.median(r.get(p, 0) for r in runs) for p in parts}))
        print(table(columns))
        return 0
    save = None
    if args[:1] == ["--save"]:
        save, args = args[1], args[2:]
    columns = [(a.split("=", 1)[0], split(int(a.split("=", 1)[1]))) for a in args]
    if save:
        with open(save, "w") as f:
            json.dump(dict(columns), f)
    else:
        print(table(columns))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

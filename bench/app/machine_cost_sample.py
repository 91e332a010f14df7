#!/usr/bin/env python3
"""The sampler and the report of bench/app/machine-cost.sh.

  machine_cost_sample.py LABEL PROGRAM_PID XSERVER_PID SOUND_PID SECONDS [--threads]
prints one row: the CPU of the three processes over SECONDS, in percent of a
core (the scheduler's run time of all their threads), and the program's
wake-ups a second (voluntary context switches of all its threads); with
--threads, a row for each of the program's threads too.

  machine_cost_sample.py --report < rows
prints the medians of each label's rows as a table and judges the goals.
"""
import os
import statistics
import sys
import time

# The rows of the other players playing, and of the bare decoder piped into aplay, when the run has them.
PEERS = ("audacious playing", "audacious via ALSA playing", "qmmp playing", "qmmp via PulseAudio playing")
PIPE = "sox -t alsa playing"


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def task_figures(pid):
    """{tid: (name, run ns, voluntary switches)} of a process's threads."""
    out = {}
    for tid in tasks(pid):
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/schedstat") as f:
                run = int(f.read().split()[0])
            switches = 0
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches = int(line.split()[1])
            with open(f"{base}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        out[tid] = (name, run, switches)
    return out


def delta(before, after):
    """Run ns and switches over the threads alive at both ends, and per thread."""
    run = switches = 0
    per = []
    for tid, (name, r1, s1) in after.items():
        if tid in before:
            _, r0, s0 = before[tid]
            run += r1 - r0
            switches += s1 - s0
            per.append((name, tid, r1 - r0, s1 - s0))
    return run, switches, per


def sample(label, program, xserver, sound, seconds, threads):
    pids = (program, xserver, sound)
    before = [task_figures(p) for p in pids]
    start = time.monotonic()
    time.sleep(seconds)
    after = [task_figures(p) for p in pids]
    wall = time.monotonic() - start
    figures = [delta(b, a) for b, a in zip(before, after)]
    cpu = [100.0 * f[0] / 1e9 / wall for f in figures]
    wakes = figures[0][1] / wall
    print(f"ROW\t{label}\t{cpu[0]:.3f}\t{cpu[1]:.3f}\t{cpu[2]:.3f}\t{wakes:.2f}", flush=True)
    if threads:
        # Threads of one name (the device thread takes the program's) are added up.
        named = {}
        for name, _, run, switches in figures[0][2]:
            r, s = named.get(name, (0, 0))
            named[name] = (r + run, s + switches)
        for name, (run, switches) in named.items():
            print(f"THREAD\t{label}\t{name}\t{100.0 * run / 1e9 / wall:.3f}\t{switches / wall:.2f}", flush=True)


def report(lines):
    rows = {}
    threads = {}
    order = []
    for line in lines:
        parts = line.rstrip("\n").split("\t")
        if parts[0] == "ROW":
            label = parts[1]
            print(f"  {label:28} program {parts[2]:>6} %  X server {parts[3]:>6} %  sound server {parts[4]:>6} %  "
                  f"{parts[5]:>7} wake-ups/s")
            if label not in rows:
                order.append(label)
            rows.setdefault(label, []).append(tuple(map(float, parts[2:6])))
        elif parts[0] == "THREAD":
            threads.setdefault((parts[1], parts[2]), []).append((float(parts[3]), float(parts[4])))
        else:
            print(line.rstrip("\n"))
    print()
    # The test sound server renders its null sink for a listener whatever
    # plays: what a stream adds is its figure over mpg123's stopped one.
    # Without mpg123 (a run on a file it cannot play), the player stopped is the state with no stream.
    idle_label = "mpg123 stopped" if "mpg123 stopped" in rows else "kestrofon stopped"
    idle = rows.get(idle_label)
    idle_sound = statistics.median(s[2] for s in idle) if idle else 0.0
    print(f"Sound server with no stream ({idle_label}): {idle_sound:.2f} % of a core")
    print("| state | program % | X server % | sound server % | over no stream | total % | wake-ups/s | rounds |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    medians = {}
    for label in order:
        samples = rows[label]
        m = [statistics.median(s[i] for s in samples) for i in range(4)]
        total = statistics.median(s[0] + s[1] + s[2] for s in samples)
        medians[label] = m + [total]
        print(f"| {label} | {m[0]:.2f} | {m[1]:.2f} | {m[2]:.2f} | {m[2] - idle_sound:+.2f} | {total:.2f} "
              f"| {m[3]:.1f} | {len(samples)} |")
    if threads:
        print()
        print("Player threads, medians: state, thread, CPU %, wake-ups/s")
        for (label, name), values in sorted(threads.items()):
            print(f"  {label:28} {name:16} {statistics.median(v[0] for v in values):6.3f} "
                  f"{statistics.median(v[1] for v in values):7.1f}")

    ok = True

    def goal(text, met):
        nonlocal ok
        ok = ok and met
        print(f"{text}: {'met' if met else 'MISSED'}")

    print()
    k, m = medians.get("kestrofon playing"), medians.get("mpg123 playing")
    if k and m and m[4] > 0:
        goal(f"Playing, program + X server + sound server: {k[4] / m[4]:.2f}x mpg123 -o alsa (goal: at most 1.4x)",
             k[4] <= 1.4 * m[4])
    # The other players, playing the same file into the same server: the player should cost at most the
    # cheapest of them.
    peers = {label: medians[label] for label in PEERS if label in medians}
    if k and peers:
        best = min(peers, key=lambda label: peers[label][4])
        for label, p in peers.items():
            print(f"  {label}: program + X server + sound server {p[4]:.2f} %; the player {k[4]:.2f} % "
                  f"({k[4] / p[4]:.2f}x)" if p[4] > 0 else f"  {label}: {p[4]:.2f} %")
        goal(f"Playing, program + X server + sound server: {k[4]:.2f} % against the cheapest peer, {best}, "
             f"{peers[best][4]:.2f} % (goal: at most that)", k[4] <= peers[best][4])
    pipe = medians.get(PIPE)
    if k and pipe and pipe[4] > 0:
        print(f"  {PIPE}, the least a decoder into ALSA costs: {pipe[4]:.2f} %; the player {k[4] / pipe[4]:.2f}x")
    for state in ("stopped", "paused"):
        mini = medians.get(f"kestrofon {state} minimised")
        if mini:
            goal(f"{state.capitalize()} and minimised: {mini[0]:.3f} % of a core, {mini[3]:.1f} wake-ups/s "
                 f"(goal: under 0.05 % and at most 2)", mini[0] < 0.05 and mini[3] <= 2)
    stopped = medians.get("kestrofon stopped")
    if stopped:
        goal(f"Stopped and showing, program + X server: {stopped[0] + stopped[1]:.2f} % (goal: at most 0.6 %)",
             stopped[0] + stopped[1] <= 0.6)
    floor = medians.get("floor: scrolling title alone")
    if floor:
        print(f"  floor, a minimal Qt program scrolling the same title at the same pace: program + X server "
              f"{floor[0] + floor[1]:.2f} %, {floor[3]:.1f} wake-ups/s")
    return ok


def main(argv):
    if len(argv) > 1 and argv[1] == "--report":
        return 0 if report(sys.stdin) else 1
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    sample(argv[1], int(argv[2]), int(argv[3]), int(argv[4]), float(argv[5]), "--threads" in argv[6:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

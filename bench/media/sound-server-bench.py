#!/usr/bin/env python3
"""The sound as the listener meets it, on each sound server most desktops run: PulseAudio, and PipeWire with
its ALSA plugin. For Kestrofon's media service (through kestrofon-mci), "mpg123 -o alsa" and "mpg123 -o pulse",
each on a private server (scripts/with-sound-server.sh), it measures from the sink's monitor:
  play to first sound   from the play command to the first sample of the tone the sink plays;
  pause to silence      from the pause command to the last sample of the tone the sink plays;
  position error        the position the player reports minus the sound the sink has played by then.
The monitor is recorded by parec in 5 ms pieces, each stamped with the time it arrived; a piece arrives a few
milliseconds after the sink played it, the same for every player, so the figures compare the players fairly
and lie a few milliseconds above the truth. Prints the median and worst of several rounds.
Usage: sound-server-bench.py BIN_DIR [--rounds N] [--servers pulseaudio,pipewire]"""
import argparse
import array
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
PIECE = RATE // 200  # 5 ms of frames
THRESHOLD = 300  # a sample louder than this is sound
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Monitor:
    """The sink's monitor, recorded on a thread: per piece, its arrival time and whether it held sound."""

    def __init__(self):
        self.pieces = []  # (arrival time, sound?) in order
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            ["parec", "--device=kestrofon_null.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=5"], stdout=subprocess.PIPE, bufsize=0)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = b""
        while True:
            data = self.process.stdout.read(PIECE * 2)
            if not data:
                return
            now = time.monotonic()
            pending += data
            while len(pending) >= PIECE * 2:
                samples = array.array("h", pending[:PIECE * 2])
                pending = pending[PIECE * 2:]
                with self.lock:
                    self.pieces.append((now, max(abs(s) for s in samples) > THRESHOLD))

    def first_sound_after(self, since):
        with self.lock:
            for at, sound in self.pieces:
                if at >= since and sound:
                    return at
        return None

    def silent_from(self, since):
        """The arrival of the first silent piece after the last piece with sound, counted from SINCE."""
        with self.lock:
            pieces = [p for p in self.pieces if p[0] >= since]
        last_sound = None
        for index, (_, sound) in enumerate(pieces):
            if sound:
                last_sound = index
        if last_sound is None:
            return since
        if last_sound + 1 >= len(pieces):
            return None
        return pieces[last_sound + 1][0]

    def sound_played(self, start, until):
        """Seconds of sound the sink played from START to UNTIL."""
        with self.lock:
            return sum(PIECE for at, sound in self.pieces if start <= at <= until and sound) / RATE

    def stop(self):
        self.process.kill()
        self.process.wait()


class Player:
    """A player driven over its standard input; subclasses give its commands."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def reply(self, prefix):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the player ended")
            if line.startswith(prefix):
                return line

    def end(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        self.process.terminate()
        self.process.wait()


class Kestrofon(Player):
    def __init__(self, bin_dir, track):
        super().__init__([os.path.join(bin_dir, "kestrofon-mci")])
        self.send(f'open "{track}" type mpegvideo alias mpeg')
        self.reply("0")

    def play(self):
        self.send("play mpeg from 0")
        self.reply("0")

    def pause(self):
        self.send("pause mpeg")
        self.reply("0")

    def position(self):
        self.send("status mpeg position")
        return int(self.reply("0").split()[-1]) / 1000.0


class Mpg123(Player):
    def __init__(self, output, track):
        super().__init__(["mpg123", "-R", "-o", output])
        self.track = track
        self.reply("@R")

    def play(self):
        self.send(f"LOAD {self.track}")

    def pause(self):
        self.send("PAUSE")

    def position(self):
        self.send("SAMPLE")
        return int(self.reply("@SAMPLE").split()[1]) / RATE


def measure(make, monitor):
    """One round: play, read the position 2 s in, pause 3 s in. Returns the three figures in ms."""
    player = make()
    try:
        time.sleep(0.3)
        asked = time.monotonic()
        player.play()
        time.sleep(2.0)
        position = player.position()
        read_at = time.monotonic()
        time.sleep(1.0)
        paused_at = time.monotonic()
        player.pause()
        time.sleep(0.5)
        first = monitor.first_sound_after(asked)
        silent = monitor.silent_from(asked)
        if first is None or silent is None:
            return None
        played = monitor.sound_played(asked, read_at)
        return ((first - asked) * 1000, (silent - paused_at) * 1000, (position - played) * 1000)
    finally:
        player.end()


def inner(bin_dir, rounds, track):
    server = "PipeWire" if "PipeWire" in subprocess.run(["pactl", "info"], capture_output=True,
                                                        text=True).stdout else "PulseAudio"
    monitor = Monitor()
    time.sleep(0.5)
    players = [("kestrofon", lambda: Kestrofon(bin_dir, track)),
               ("mpg123 -o alsa", lambda: Mpg123("alsa", track)),
               ("mpg123 -o pulse", lambda: Mpg123("pulse", track))]
    for name, make in players:
        results = [r for r in (measure(make, monitor) for _ in range(rounds)) if r]
        if not results:
            print(f"{server:<10} | {name:<16} | no sound reached the sink")
            continue
        cells = []
        for figure in zip(*results):
            worst = max(figure, key=abs)
            cells.append(f"{statistics.median(figure):7.1f} ({worst:+7.1f})")
        print(f"{server:<10} | {name:<16} | " + " | ".join(cells), flush=True)
    monitor.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    parser.add_argument("--inner", metavar="TRACK", help=argparse.SUPPRESS)
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    if not os.access(os.path.join(bin_dir, "kestrofon-mci"), os.X_OK):
        sys.exit(f"sound-server-bench: no kestrofon-mci in {bin_dir}")
    if args.inner:
        inner(bin_dir, args.rounds, args.inner)
        return
    with tempfile.TemporaryDirectory(prefix="kestrofon-server-bench.") as scratch:
        track = os.path.join(scratch, "tone.mp3")
        # Ten seconds of a 440 Hz tone from the very first sample.
        tone = subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-t", "wav", "-", "synth", "10", "sine",
                               "440", "vol", "0.5"], check=True, capture_output=True).stdout
        subprocess.run(["lame", "--quiet", "-b", "128", "-", track], input=tone, check=True)
        print(f"{'server':<10} | {'player':<16} | play to first sound | pause to silence  | position error")
        print(f"{'':<10} | {'':<16} | ms: median (worst) | ms: median (worst) | ms: median (worst)")
        for server in args.servers.split(","):
            env = dict(os.environ, KESTROFON_SOUND_SERVER=server)
            status = subprocess.run([os.path.join(TOP, "scripts", "with-sound-server.sh"), sys.executable,
                                     os.path.abspath(__file__), bin_dir, "--rounds", str(args.rounds), "--inner",
                                     track], env=env).returncode
            if status != 0:
                sys.exit(f"sound-server-bench: the round on {server} failed ({status})")


if __name__ == "__main__":
    main()

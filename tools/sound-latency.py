#!/usr/bin/env python3
"""From a key to its sound, through a PulseAudio server, this build beside another.

Not a test: a measurement to read, as the benchmarks in bench/ are. Starts a PulseAudio
server of its own (a null sink, nothing else; Debian's pulseaudio, pulseaudio-utils and
libasound2-plugins, whose ALSA plug-in takes the game's stream), points the game's ALSA
default at it, and records the sink's monitor with parec in 2 ms pieces, each stamped
with the time it arrived. Then, for each build in turn:
- mute: the title's music plays; M is pressed; the time from the key to the last
  sound heard (the monitor silent from there on for 100 ms);
- laugh: in a round with the music at volume 0, player one's laugh key (Down); the time
  from the key to the first sound heard.
Each is pressed ROUNDS times; the median and the largest are printed, with the stream's
buffer and the server's sink latency as the server reports them. With --load SECONDS it
instead plays a round of that long (3 minutes: 180) while two processes keep two cores
busy, and counts the underruns the server reports for the game's stream; the game, the
server and the busy processes are held to two processors (taskset), as on a two-core
machine.

The key's time is when xdotool has sent it; the monitor adds a few milliseconds of its
own, the same for both builds.

    tools/sound-latency.py [--reference BIN] [--load SECONDS] [ROUNDS]   # after make build
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE_DIR, "build")
os.environ.setdefault("PLUFFET_BIN", os.path.join(BUILD, "pluffet"))
os.environ.setdefault("PLUFFET_RUN_DIR", os.path.join(BUILD, "run"))
os.environ.setdefault("PLUFFET_SOURCE_DIR", SOURCE_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import harness  # noqa: E402
from harness import Game, wait_for  # noqa: E402
import reliability_flow as flow  # noqa: E402

RATE = 44100
FRAME_BYTES = 4  # 16-bit stereo
LOUD = 300  # a sample beyond this is sound; the music and laughs peak far above it
QUIET_MS = 100


class Pulse:
    """A PulseAudio server of the measurement's own, with one null sink."""

    def __init__(self, root, wrap=()):
        self.runtime = os.path.join(root, "pulse")
        os.makedirs(self.runtime)
        self.socket = os.path.join(self.runtime, "native")
        self.log = open(os.path.join(root, "pulse.log"), "w+")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime)
        self.proc = subprocess.Popen(
            list(wrap) + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-level=debug", "--log-target=stderr",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket,
             "-L", "module-null-sink sink_name=out"],
            env=env, stdout=self.log, stderr=self.log)
        self.env = {"PULSE_SERVER": "unix:" + self.socket}
        wait_for(lambda: subprocess.run(["pactl", "info"], env=dict(os.environ, **self.env),
                                        capture_output=True).returncode == 0, 10, "PulseAudio")

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=dict(os.environ, **self.env),
                              capture_output=True, text=True, timeout=10).stdout

    def stream_latency(self):
        out = self.pactl("list", "sink-inputs")
        found = {k: int(v) / 1000 for k, v in re.findall(r"(Buffer|Sink) Latency: (\d+) usec", out)}
        return found.get("Buffer"), found.get("Sink")

    def underruns(self):
        self.log.flush()
        with open(self.log.name) as f:
            # The server's words, at debug level, each time a stream starved and got data again.
            return sum(1 for line in f if "end of underrun" in line)

    def stop(self):
        harness.stop_process(self.proc)
        self.log.close()


class Monitor:
    """The sink's monitor, read in small pieces, each stamped with its arrival."""

    def __init__(self, pulse):
        self.proc = subprocess.Popen(
            ["parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
             "--channels=2", "--latency-msec=2"],
            env=dict(os.environ, **pulse.env), stdout=subprocess.PIPE)
        self.lock = threading.Lock()
        self.pieces = []  # (arrival, bytes)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            data = self.proc.stdout.read1(FRAME_BYTES * RATE // 500)
            if not data:
                return
            with self.lock:
                self.pieces.append((time.monotonic(), data))

    def since(self, t0):
        """(time, loud) of each frame that arrived after t0: a frame's time is its piece's
        arrival less the frames after it in the piece."""
        with self.lock:
            pieces = [p for p in self.pieces if p[0] >= t0]
        frames = []
        for arrival, data in pieces:
            n = len(data) // FRAME_BYTES
            values = memoryview(data[:n * FRAME_BYTES]).cast("h")
            for i in range(n):
                loud = abs(values[2 * i]) > LOUD or abs(values[2 * i + 1]) > LOUD
                frames.append((arrival - (n - 1 - i) / RATE, loud))
        return frames

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def settings(music_volume):
    """The harness's window, and sound through ALSA's default device as a player has it:
    no fragment size or count of the tests' own."""
    gfx = "\n".join("%s = %s" % kv for kv in harness.DEFAULT_GFX.items())
    # SOUND_EXTRA adds lines to [sound] (alsa_fragsize = 512, say), to try other queues.
    extra = os.environ.get("SOUND_EXTRA", "").replace(";", "\n")
    return ("[gfx]\n%s\n\n[sound]\ndigi_card = ALSA\nmusic_volume = %d\n%s\n\n[curl]\n"
            "host = 127.0.0.1:9\n" % (gfx, music_volume, extra))


def game_for(binary, pulse, music_volume, name):
    harness.BIN = binary
    game = Game(settings_text=settings(music_volume), name=name, env=pulse.env)
    with open(os.path.join(game.home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
    return game


def key_time(game, key):
    game.keydown(key)
    t = time.monotonic()
    time.sleep(0.12)
    game.keyup(key)
    return t


def mute_latency(game, monitor):
    """Presses M while the title's music sounds: key to the last loud frame."""
    t = key_time(game, "m")
    time.sleep(0.6)
    frames = monitor.since(t - 0.2)
    last = None
    for when, loud in frames:
        if loud:
            last = when
    key_time(game, "m")  # the music back for the next press
    time.sleep(0.8)
    # Only a press while the music sounded counts: loud frames in most 5 ms pieces of
    # the 100 ms before the key, not a pause between its notes, nor its end.
    before = [loud for when, loud in frames if t - 0.1 <= when < t]
    pieces = [any(before[i:i + RATE // 200]) for i in range(0, len(before), RATE // 200)]
    if last is None or not pieces or sum(pieces) < 0.8 * len(pieces):
        return None
    return (last - t) * 1000


def laugh_latency(game, monitor):
    time.sleep(2.0)  # the last laugh over, its animation too
    t = key_time(game, "Down")
    time.sleep(0.5)
    for when, loud in monitor.since(t):
        if loud and when >= t:
            return (when - t) * 1000
    return None


def measure(label, binary, pulse, monitor, rounds):
    figures = {}
    with game_for(binary, pulse, 255, "mute") as game:
        flow.press_on_to_title(game, "the title")
        time.sleep(1.5)  # the title's music under way
        buffer, sink = pulse.stream_latency()
        figures["mute"] = [mute_latency(game, monitor) for _ in range(rounds)]
    with game_for(binary, pulse, 0, "laugh") as game:
        flow.into_round(game, "2")
        time.sleep(2.5)  # the walk-in over, the start jingle too (music at 0 anyway)
        figures["laugh"] = [laugh_latency(game, monitor) for _ in range(rounds)]
    print("  %-10s stream buffer %s ms, sink %s ms" % (label, buffer, sink))
    for what, values in figures.items():
        got = [v for v in values if v is not None]
        if not got:
            print("    %-6s nothing heard" % what)
            continue
        print("    %-6s key to sound: median %5.1f ms, largest %5.1f ms (%d of %d heard)"
              % (what, statistics.median(got), max(got), len(got), len(values)), flush=True)


# Under --load the game, the server and the busy processes share two processors, as on
# a two-core machine.
TWO_CORES = [shutil.which("taskset") or "taskset", "-c", "0,1"]


def busy_cores(count):
    return [subprocess.Popen(TWO_CORES + [sys.executable, "-c", "while True: pass"])
            for _ in range(count)]


def under_load(label, binary, pulse, seconds):
    """A round of `seconds` with the theme playing, two processes keeping cores busy."""
    os.environ["PLUFFET_WRAP"] = " ".join(TWO_CORES)
    with game_for(binary, pulse, 255, "load") as game:
        flow.into_round(game, "2")
        before = pulse.underruns()
        hogs = busy_cores(2)
        try:
            flow.play_for(game, seconds)
        finally:
            for h in hogs:
                h.kill()
                h.wait()
        buffer, sink = pulse.stream_latency()
        print("  %-10s %d underruns in %.0f s of a round, two cores kept busy (buffer %s ms)"
              % (label, pulse.underruns() - before, seconds, buffer), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", help="another build's pluffet, measured first")
    parser.add_argument("--load", type=float, help="underruns in a round this long, loaded")
    parser.add_argument("rounds", nargs="?", type=int, default=8)
    args = parser.parse_args()
    if not shutil.which("pulseaudio") or not shutil.which("parec"):
        sys.exit("sound-latency: needs pulseaudio, pulseaudio-utils and libasound2-plugins")
    builds = ([("reference", args.reference)] if args.reference else []) + [
        ("this", os.environ["PLUFFET_BIN"])]
    root = tempfile.mkdtemp(prefix="pluffet-latency-")
    pulse = Pulse(root, TWO_CORES if args.load else ())
    try:
        if args.load:
            print("underruns through PulseAudio")
            for label, binary in builds:
                under_load(label, binary, pulse, args.load)
            return
        monitor = Monitor(pulse)
        try:
            print("from a key to its sound through PulseAudio, %d presses each" % args.rounds)
            for label, binary in builds:
                measure(label, binary, pulse, monitor, args.rounds)
        finally:
            monitor.stop()
    finally:
        pulse.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()

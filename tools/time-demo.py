#!/usr/bin/env python3
"""The time demo: a busy 3-minute two-player round played back with --play --fast, by this
build and, side by side in the same run, by another one.

Not a test: a measurement to read, as the benchmarks in bench/ are. The round is the one
bench/bench_playback records (both players walking, jumping and blowing all round, through
the hurry-up and the too-late jingle). Each build plays it ROUNDS times in turn, under one
Xvfb, in a 640x400 window with Super2xSaI (or plain with --plain), silently; printed are
the median ticks per second of the game's own report and per second of the game's
processor time (steadier on a busy machine), each as a multiple of real time, and the
ratio of this build to the reference.

    tools/time-demo.py --reference BIN [--plain] [ROUNDS]   # after make build

PLUFFET_BIN and PLUFFET_RUN_DIR default to the release build in build/; BENCH_PLAYBACK
to build/bench/bench_playback, which writes the recording.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE_DIR, "build")
os.environ.setdefault("PLUFFET_BIN", os.path.join(BUILD, "pluffet"))
os.environ.setdefault("PLUFFET_RUN_DIR", os.path.join(BUILD, "run"))
os.environ.setdefault("PLUFFET_SOURCE_DIR", SOURCE_DIR)
BENCH_PLAYBACK = os.environ.get("BENCH_PLAYBACK", os.path.join(BUILD, "bench", "bench_playback"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

from harness import Xvfb  # noqa: E402

REAL_TICKS_PER_SECOND = 60


def record(path):
    env = dict(os.environ, PLUFFET_BENCH_RECORDING=path)
    subprocess.run([BENCH_PLAYBACK, "--benchmark_filter=BM_PlaybackTicksOnly",
                    "--benchmark_min_time=0.001"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(path):
        sys.exit("time-demo: %s wrote no recording" % BENCH_PLAYBACK)


def settings(plain):
    w, h, sai = (320, 200, 0) if plain else (640, 400, 1)
    return ("[gfx]\nwidth = %d\nheight = %d\nwindow = 1\nstretch = 0\n2xSAI = %d\n"
            "frame_cap = 1\n\n[sound]\ndigi_card = 0\nmidi_card = 0\n" % (w, h, sai))


def play(binary, run_dir, recording, display):
    """(ticks per second as the game reports it, ticks per processor second)"""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([binary, "--play", recording, "--fast"], cwd=run_dir,
                         env=dict(os.environ, DISPLAY=display), capture_output=True,
                         text=True, timeout=600)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if out.returncode != 0:
        sys.exit("time-demo: %s exited %d: %s" % (binary, out.returncode, out.stderr))
    report = dict(line.split(": ", 1) for line in out.stdout.splitlines() if ": " in line)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    ticks = int(report["ticks"])
    return float(report["ticks per second"]), ticks / cpu, report["checksum"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", required=True, help="another build's pluffet")
    parser.add_argument("--plain", action="store_true", help="without Super2xSaI")
    parser.add_argument("rounds", nargs="?", type=int, default=5)
    args = parser.parse_args()
    builds = (("reference", args.reference), ("this", os.environ["PLUFFET_BIN"]))
    with tempfile.TemporaryDirectory(prefix="pluffet-demo-") as scratch:
        recording = os.path.join(scratch, "busy.rec")
        record(recording)
        run_dir = os.path.join(scratch, "run")
        os.makedirs(run_dir)
        os.symlink(os.path.join(os.environ["PLUFFET_RUN_DIR"], "media"),
                   os.path.join(run_dir, "media"))
        with open(os.path.join(run_dir, "settings.ini"), "w") as f:
            f.write(settings(args.plain))
        xvfb = Xvfb()
        try:
            results = {label: [] for label, _ in builds}
            for _ in range(args.rounds):
                for label, binary in builds:
                    results[label].append(play(binary, run_dir, recording, xvfb.display))
        finally:
            xvfb.stop()
    print("time demo, %s, %d rounds each in turn" % ("plain 320x200" if args.plain
                                                      else "Super2xSaI 640x400", args.rounds))
    medians = {}
    for label, _ in builds:
        wall = statistics.median(r[0] for r in results[label])
        cpu = statistics.median(r[1] for r in results[label])
        sums = sorted(set(r[2] for r in results[label]))
        medians[label] = (wall, cpu)
        print("  %-10s %7.0f ticks/s (%5.1fx real time), %7.0f ticks per processor second "
              "(%5.1fx), checksum %s" % (label, wall, wall / REAL_TICKS_PER_SECOND, cpu,
                                         cpu / REAL_TICKS_PER_SECOND, ", ".join(sums)))
    ref, this = medians["reference"], medians["this"]
    print("  this / reference: %.2fx (ticks/s), %.2fx (per processor second)"
          % (this[0] / ref[0], this[1] / ref[1]))


if __name__ == "__main__":
    main()

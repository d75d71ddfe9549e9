#!/usr/bin/env python3
"""From exec to the first picture: the game against a bare library program that opens a
window and fills it, on the same display, in turn.

Not a test: a measurement to read, as the benchmarks in bench/ are. One Xvfb; each run
starts one program under tools/first_picture, which grabs the screen's windows every
0.5 ms and gives the time to the first one that is not black (the game's first splash
picture). The game runs in a copy of the run folder with the shipped settings and no
sound device, as on a machine without one. Printed: the median of ROUNDS runs of each,
and each build's multiple of the bare program's.

    tools/first-picture.py [--reference BIN] [ROUNDS]   # after make build

PLUFFET_BIN and PLUFFET_RUN_DIR default to the release build in build/; the tools
first_picture and bare_window are taken from build/tools.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE_DIR, "build")
os.environ.setdefault("PLUFFET_BIN", os.path.join(BUILD, "pluffet"))
os.environ.setdefault("PLUFFET_RUN_DIR", os.path.join(BUILD, "run"))
os.environ.setdefault("PLUFFET_SOURCE_DIR", SOURCE_DIR)
TOOLS = os.environ.get("PLUFFET_TOOLS", os.path.join(BUILD, "tools"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

from harness import Xvfb  # noqa: E402


def first_picture(command, cwd, display):
    out = subprocess.run([os.path.join(TOOLS, "first_picture"), "10"] + command, cwd=cwd,
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                         timeout=60)
    if out.returncode != 0:
        sys.exit("first-picture: no picture from %s: %s" % (command[0], out.stderr))
    return float(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", help="another build's pluffet, measured as well")
    parser.add_argument("rounds", nargs="?", type=int, default=15)
    args = parser.parse_args()
    programs = [("bare library program", [os.path.join(TOOLS, "bare_window"), "768", "544"])]
    if args.reference:
        programs.append(("reference", [args.reference]))
    programs.append(("this", [os.environ["PLUFFET_BIN"]]))
    with tempfile.TemporaryDirectory(prefix="pluffet-first-") as run_dir:
        os.symlink(os.path.join(os.environ["PLUFFET_RUN_DIR"], "media"),
                   os.path.join(run_dir, "media"))
        with open(os.path.join(SOURCE_DIR, "settings.ini")) as f:
            shipped = f.read()
        with open(os.path.join(run_dir, "settings.ini"), "w") as f:
            f.write(shipped)
        xvfb = Xvfb()
        try:
            times = {label: [] for label, _ in programs}
            for _ in range(args.rounds):
                for label, command in programs:
                    times[label].append(first_picture(command, run_dir, xvfb.display))
        finally:
            xvfb.stop()
    bare = statistics.median(times[programs[0][0]])
    print("from exec to the first picture, median of %d runs each, in turn" % args.rounds)
    for label, _ in programs:
        m = statistics.median(times[label])
        print("  %-22s %6.1f ms (%.2fx the bare program; %.1f to %.1f ms)"
              % (label, m, m / bare, min(times[label]), max(times[label])))


if __name__ == "__main__":
    main()

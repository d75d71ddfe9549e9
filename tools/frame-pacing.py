#!/usr/bin/env python3
"""When the frames of a round reach the window: the distribution of the times between them.

Not a test: a measurement to read, as the benchmarks in bench/ are. With [gfx]
frame_cap = 1 the game draws one frame a tick, so while a character walks (one pixel a
tick) a new picture should reach the window every 16.7 ms. For each case (a window and
full screen, each plain and with Super2xSaI) the game is started under its own Xvfb with
openbox, taken into a two-player round, and player one walks to the right while
tools/frame_watch grabs a band of the picture every 2 ms; every grab that differs from the
one before is a frame that reached the window. Printed per case: the frames, the share
of the times between them within 16.7 +- 2 ms, and how they spread.

    tools/frame-pacing.py [--reference BIN] [SECONDS]   # from the source tree, after make build

With --reference, each case runs the other build first and then this one, side by side in
one run. PLUFFET_BIN, PLUFFET_RUN_DIR and FRAME_WATCH default to the release build in build/.
"""

import argparse
import os
import subprocess
import sys
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE_DIR, "build")
os.environ.setdefault("PLUFFET_BIN", os.path.join(BUILD, "pluffet"))
os.environ.setdefault("PLUFFET_RUN_DIR", os.path.join(BUILD, "run"))
os.environ.setdefault("PLUFFET_SOURCE_DIR", SOURCE_DIR)
FRAME_WATCH = os.environ.get("FRAME_WATCH", os.path.join(BUILD, "tools", "frame_watch"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import harness  # noqa: E402
from harness import Game, wait_for  # noqa: E402
from reliability_flow import FLOOR_Y, RULE_RED  # noqa: E402

XVFB_W, XVFB_H = 1024, 768  # the harness's Xvfb screen, the full screen's size
TICK_MS = 1000 / 60
WITHIN_MS = 2.0
# The spread, in ms between frames: bucket edges.
EDGES = (7, 12, TICK_MS - WITHIN_MS, TICK_MS + WITHIN_MS, 22, 30)
CASES = (
    ("window, plain", {"width": 320, "height": 200, "2xSAI": 0}, False),
    ("window, Super2xSaI", {"width": 640, "height": 400, "2xSAI": 1}, False),
    ("full screen, plain", {"width": 320, "height": 200, "2xSAI": 0}, True),
    ("full screen, Super2xSaI", {"width": 640, "height": 400, "2xSAI": 1}, True),
)


def picture_place(gfx, full):
    """Where the 320x200 picture lies in the window, and its scale: (x, y, k)."""
    w, h = (XVFB_W, XVFB_H) if full else (gfx["width"], gfx["height"])
    base = 2 if gfx["2xSAI"] else 1
    q = min(w // (320 * base), h // (200 * base))
    k = base * (q if q >= 2 else 1)
    return w // 2 - 160 * k, h // 2 - 100 * k, k


def window_size(game):
    out = subprocess.run(["xwininfo", "-id", game.window], env=game.xenv(), capture_output=True,
                         text=True, timeout=10).stdout
    rows = dict(row.strip().partition(":")[::2] for row in out.splitlines() if ":" in row)
    return rows.get("Width", "").strip(), rows.get("Height", "").strip()


def into_full_screen(game):
    """F11, again while the window keeps its size: a press in the game's first moments,
    before its keyboard is in, does nothing."""
    full = (str(XVFB_W), str(XVFB_H))
    for _ in range(10):
        game.press("F11")
        try:
            return wait_for(lambda: window_size(game) == full, 3, "full screen")
        except harness.Failure:
            pass
    raise harness.Failure("the game did not go to full screen: %s" % (window_size(game),))


def into_round(game, place):
    x, y, k = place

    def showing():
        shot = game.screenshot()
        # The side panel's red rule, allowing for the blend Super2xSaI gives its edges.
        if any(all(abs(a - b) < 48 for a, b in zip(shot.pixel(x + 300 * k + dx, y + 19 * k + dy),
                                                   RULE_RED))
               for dx in range(k) for dy in range(k)):
            return True
        game.press("2")
        return False
    wait_for(showing, 90, "the round", interval=0.4)


def watch(binary, gfx, full, seconds):
    harness.BIN = binary
    settings = dict(gfx, window=1, stretch=0, frame_cap=1)
    with Game(gfx=settings, sound="null", name="pacing", wm=True) as game:
        if full:
            into_full_screen(game)
        place = picture_place(gfx, full)
        into_round(game, place)
        time.sleep(2.0)  # the walk-in
        game.hold(["Left"], 2.5)  # from the left wall, so the walk to the right is long
        x, y, k = place
        # A few rows across the walking character's body, the whole play-field wide:
        # small enough that a grab takes far less than the 2 ms between grabs.
        band = [x, y + (FLOOR_Y - 10) * k, 256 * k, 4 * k]
        game.keydown("Right")
        try:
            out = subprocess.run([FRAME_WATCH, game.window, str(seconds)] + [str(v) for v in band],
                                 env=game.xenv(), capture_output=True, check=True,
                                 timeout=seconds + 30).stdout
        finally:
            game.keyup("Right")
    frames = [line.split() for line in out.decode().splitlines()]
    return [(float(t), int(x)) for t, x in frames]


def report(label, frames):
    # Only the frames in which the character walked on from the frame before: once it
    # reaches the right wall only its animation changes the picture.
    walking = [(a, b) for a, b in zip(frames, frames[1:]) if a[1] >= 0 and b[1] > a[1]]
    gaps = [b[0] - a[0] for a, b in walking]
    times = [b[0] for _, b in walking]
    if not gaps:
        print("  %-10s no frames" % label)
        return
    within = sum(1 for g in gaps if abs(g - TICK_MS) <= WITHIN_MS)
    buckets = [0] * (len(EDGES) + 1)
    for g in gaps:
        buckets[sum(1 for e in EDGES if g >= e)] += 1
    names = ["<%d" % EDGES[0]] + ["%.4g-%.4g" % (a, b) for a, b in zip(EDGES, EDGES[1:])] + [
        ">=%d" % EDGES[-1]]
    spread = ", ".join("%s ms: %d" % (n, c) for n, c in zip(names, buckets) if c)
    print("  %-10s %4d frames in %.1f s, %5.1f %% at 16.7 +- 2 ms (%s)"
          % (label, len(gaps), (times[-1] - times[0]) / 1000, 100.0 * within / len(gaps), spread),
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", help="another build's pluffet, measured first")
    parser.add_argument("seconds", nargs="?", type=float, default=4.0)
    args = parser.parse_args()
    builds = ([("reference", args.reference)] if args.reference else []) + [
        ("this", os.environ["PLUFFET_BIN"])]
    print("times between frames reaching the window, player one walking, frame_cap 1")
    for name, gfx, full in CASES:
        print(name)
        for label, binary in builds:
            report(label, watch(binary, gfx, full, args.seconds))


if __name__ == "__main__":
    main()

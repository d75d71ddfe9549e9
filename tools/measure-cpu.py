#!/usr/bin/env python3
"""Processor time of a two-player round, with the frame cap off and on.

Not a test: a measurement to read, as the benchmarks in bench/ are. For display modes
0 (plain, a 320x200 window) and 2 (Super2xSaI, 640x400), each with [gfx] frame_cap 0
and 1, it starts the game under its own Xvfb, goes into a two-player round, lets both
characters walk to and fro, and reads from /proc how much processor time the game and
the X server took per second of round (100 % = one core).

Then, in mode 0 with the cap off and on, tools/frame_watch grabs the window far more
often than 60 times a second while player one walks: every new frame should show the
character one pixel further on, with a new frame for every tick (60 a second). On a
loaded machine a pass that comes late takes two ticks at once, with or without the
cap; the uncapped run shows how often that happens.

    tools/measure-cpu.py [SECONDS]       # from the source tree, after make build

PLUFFET_BIN, PLUFFET_RUN_DIR and FRAME_WATCH default to the release build in build/.
"""

import collections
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

from harness import Game, wait_for  # noqa: E402
from reliability_flow import RULE_RED  # noqa: E402

MODES = {
    0: {"width": 320, "height": 200, "window": 1, "stretch": 0, "2xSAI": 0},
    2: {"width": 640, "height": 400, "window": 1, "stretch": 0, "2xSAI": 1},
}
WALK_IN_SECONDS = 2.0  # 85 ticks
TICK = os.sysconf("SC_CLK_TCK")


def round_showing(game, shot):
    """The side panel's red rule, allowing for the blend Super2xSaI gives its edges."""
    k = game.scale()
    return any(all(abs(a - b) < 48 for a, b in zip(shot.pixel(300 * k + dx, 19 * k + dy),
                                                   RULE_RED))
               for dx in range(k) for dy in range(k))


def into_round(game):
    """Presses 2 through the splash pictures, the title and the credits; the story then
    runs by itself."""
    def pressed():
        if round_showing(game, game.screenshot()):
            return True
        game.press("2")
        return False
    wait_for(pressed, 90, "the round", interval=0.4)


def cpu_seconds(pid):
    """User plus system time of a process so far, from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def walk_to_and_fro(game, seconds):
    """Both players walk, turning every second, for `seconds`."""
    end = time.monotonic() + seconds
    keys = (["Right", "d"], ["Left", "a"])
    i = 0
    while time.monotonic() < end:
        game.keydown(*keys[i % 2])
        time.sleep(min(1.0, max(0.0, end - time.monotonic())))
        game.keyup(*keys[i % 2])
        i += 1


def measure(mode, cap, seconds):
    gfx = dict(MODES[mode], frame_cap=cap)
    with Game(gfx=gfx, sound="null", name="cpu") as game:
        into_round(game)
        time.sleep(WALK_IN_SECONDS)
        pids = (game.proc.pid, game.xvfb.proc.pid)
        before = [cpu_seconds(p) for p in pids]
        start = time.monotonic()
        walk_to_and_fro(game, seconds)
        elapsed = time.monotonic() - start
        after = [cpu_seconds(p) for p in pids]
        return [100.0 * (a - b) / elapsed for a, b in zip(after, before)]


def watch_frames(cap, seconds):
    """Frames and steps of player one walking right, in mode 0."""
    gfx = dict(MODES[0], frame_cap=cap)
    with Game(gfx=gfx, sound="null", name="frames") as game:
        into_round(game)
        time.sleep(WALK_IN_SECONDS)
        # From the left wall's side, so the walk to the right is a long one.
        game.hold(["Left"], 2.5)
        game.keydown("Right")
        try:
            out = subprocess.run([FRAME_WATCH, game.window, str(seconds)], env=game.xenv(),
                                 capture_output=True, check=True, timeout=seconds + 30).stdout
        finally:
            game.keyup("Right")
    frames = [line.split() for line in out.decode().splitlines()]
    return [(float(t), int(x)) for t, x in frames]


def report_frames(cap, frames):
    # Only frames in which the character is on screen and walking (not yet at a wall).
    steps = collections.Counter()
    moving = []
    for (t0, x0), (t1, x1) in zip(frames, frames[1:]):
        if x0 < 0 or x1 < 0:
            continue
        steps[x1 - x0] += 1
        if x1 != x0:
            moving.append(t1)
    span = (moving[-1] - moving[0]) / 1000 if len(moving) > 1 else 0
    print("frame_cap %d, mode 0: %d new frames in %.1f s (%.1f a second)"
          % (cap, len(frames), (frames[-1][0] - frames[0][0]) / 1000 if frames else 0,
             len(frames) / ((frames[-1][0] - frames[0][0]) / 1000) if len(frames) > 1 else 0))
    print("  player one's left edge from one frame to the next: %s"
          % ", ".join("%+d px x%d" % kv for kv in sorted(steps.items())))
    if span:
        print("  while walking: %d frames that moved in %.2f s (%.1f a second)"
              % (len(moving), span, (len(moving) - 1) / span))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    print("processor time per second of a two-player round, %.0f s each (100%% = one core)"
          % seconds)
    print("%-6s %-10s %8s %10s" % ("mode", "frame_cap", "game", "X server"))
    for mode in (0, 2):
        for cap in (0, 1):
            game_cpu, x_cpu = measure(mode, cap, seconds)
            print("%-6d %-10d %7.1f%% %9.1f%%" % (mode, cap, game_cpu, x_cpu), flush=True)
    # Uncapped as the yardstick: on a loaded machine a late pass takes two ticks at once
    # with or without the cap, and shows up here as a step of two pixels.
    for cap in (0, 1):
        report_frames(cap, watch_frames(cap, min(seconds, 3.0)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What the game costs while nothing moves: the title, the credits and a paused round.

Not a test: a measurement to read, as the benchmarks in bench/ are. For each screen the
game is started under its own Xvfb with the shipped frame cap and sound off ([sound]
digi_card = 0; IDLE_SOUND=null plays it to ALSA's null device), taken to the screen, and left alone for SECONDS; from /proc come the
processor time of the whole game (100 % = one core) and, for each of its threads, the
times a second it went to sleep and woke (voluntary context switches) and the call it
sleeps in. The main thread is the game's loop; the others are the library's: its
background thread (X events, the keyboard and the sound mixing, polled every 1 ms), its
timer (asleep until the next 60 Hz tick) and the game's shutdown watchdog (asleep).

    tools/idle-cost.py [--reference BIN] [SECONDS]   # from the source tree, after make build

With --reference each screen is measured with the other build first, then this one.
"""

import argparse
import os
import sys
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE_DIR, "build")
os.environ.setdefault("PLUFFET_BIN", os.path.join(BUILD, "pluffet"))
os.environ.setdefault("PLUFFET_RUN_DIR", os.path.join(BUILD, "run"))
os.environ.setdefault("PLUFFET_SOURCE_DIR", SOURCE_DIR)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import harness  # noqa: E402
from harness import Game  # noqa: E402
import reliability_flow as flow  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# IDLE_SOUND=null measures with sound on, through ALSA to a null device.
SOUND = os.environ.get("IDLE_SOUND", "none")
# x86-64 system call numbers of the calls the game's threads sleep in.
SLEEPS = {0: "read", 7: "poll", 23: "select", 35: "nanosleep", 202: "futex",
          230: "clock_nanosleep", 270: "pselect6", 271: "ppoll"}


def threads(pid):
    """{tid: (cpu seconds, voluntary switches, involuntary switches, sleeping call)}"""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            stat = open(base + "stat").read().rsplit(")", 1)[1].split()
            status = dict(line.split(":", 1) for line in open(base + "status") if ":" in line)
            call = open(base + "syscall").read().split()[0]
        except OSError:
            continue
        call = SLEEPS.get(int(call), call) if call.lstrip("-").isdigit() else call
        found[int(tid)] = ((int(stat[11]) + int(stat[12])) / TICK,
                           int(status["voluntary_ctxt_switches"]),
                           int(status["nonvoluntary_ctxt_switches"]), call)
    return found


def process_cpu(pid):
    stat = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(stat[11]) + int(stat[12])) / TICK


PAUSED_BOX = (104, 96, 152, 104)  # where "PAUSED" shows in the play-field


def to_title(game):
    flow.press_on_to_title(game, "the title")


def to_credits(game):
    to_title(game)
    flow.press_until(game, ["Return"], lambda: flow.is_credits(game)(game.screenshot()), 30,
                     "the credits")


def to_pause(game):
    flow.into_round(game, "2")
    time.sleep(3)  # past the walk-in
    flow.press_until(game, ["p"], lambda: len(flow.pixels_of(game, game.screenshot(), flow.WHITE,
                                                             *PAUSED_BOX)) >= 20, 30, "the pause")


SCREENS = (("title", to_title), ("credits", to_credits), ("paused round", to_pause))


def measure(binary, go, seconds):
    harness.BIN = binary
    with Game(sound=SOUND, name="idle") as game:
        go(game)
        time.sleep(1.0)  # the picture drawn, the screen at rest
        pid = game.proc.pid
        cpu0, before, t0 = process_cpu(pid), threads(pid), time.monotonic()
        time.sleep(seconds)
        cpu1, after, t1 = process_cpu(pid), threads(pid), time.monotonic()
    span = t1 - t0
    rows = []
    for tid in sorted(after):
        if tid not in before:
            continue
        a, b = after[tid], before[tid]
        rows.append(("main" if tid == pid else "+%d" % (tid - pid), (a[1] - b[1]) / span,
                     (a[2] - b[2]) / span, 100 * (a[0] - b[0]) / span, a[3]))
    return 100 * (cpu1 - cpu0) / span, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", help="another build's pluffet, measured first")
    parser.add_argument("seconds", nargs="?", type=float, default=10.0)
    args = parser.parse_args()
    builds = ([("reference", args.reference)] if args.reference else []) + [
        ("this", os.environ["PLUFFET_BIN"])]
    print("idle cost, sound %s, frame_cap 1, %.0f s each (100 %% = one core)"
          % (SOUND, args.seconds))
    for name, go in SCREENS:
        print(name)
        for label, binary in builds:
            cpu, rows = measure(binary, go, args.seconds)
            print("  %-10s %5.2f %% of a core" % (label, cpu))
            for thread, woke, pushed, tcpu, call in rows:
                print("    thread %-6s %7.1f wakeups/s (%5.1f preempted/s), %5.2f %%, sleeps in %s"
                      % (thread, woke, pushed, tcpu, call), flush=True)


if __name__ == "__main__":
    main()

"""A long two-player session under the sanitizer build: both players walk, jump, blow
and laugh through the hurry-up banner and the too-late event, leave with Esc, play a
second game, and quit. The game's resident memory is printed at the start and the end
of the session and may not grow; the run must end with exit code 0 and no sanitizer
report.

SOAK_SECONDS sets the length (`make soak` runs 600), all of it in real time. Without it
the session is the short one and runs only in the sanitizer build (where the test
environment carries ASAN_OPTIONS; a plain build skips it): two short games in real time,
and the timed events played through by the long recording, played back fast under the
sanitizers to the state its maker ended on."""

import os
import shutil
import sys
import time

from harness import Game, Skip, check, run, wait_for
from recordings import Recorded, check_plays_back, make_long_recording, scratch_dir
from reliability_flow import (CYAN, GREEN, check_walks, into_round, leave_round, play_for,
                              quit_from_front, rss_kib, title_showing, watch_hurry_up)

SHORT_GAMES = (20, 10)  # seconds of real-time play in each game of the short session
HURRY_UP_AFTER = 60  # seconds of play before the banner
TOO_LATE_AFTER = 15  # seconds of play after the banner until the too-late jingle
TOO_LATE_MARGIN = 6  # the too-late jingle's length and some slack
GAME_MINIMUM = HURRY_UP_AFTER + TOO_LATE_AFTER + TOO_LATE_MARGIN + 10
# The sanitizer keeps freed blocks in quarantine; a small one keeps the resident size
# about what the game really holds.
QUARANTINE = "quarantine_size_mb=4"
ALLOWED_GROWTH_KIB = 16 * 1024


def play_game(game, digit, seconds, samples):
    """One game of `seconds` of play; passes both timed events when long enough."""
    check(into_round(game, digit) is not None, "the game ended before the round")
    start = time.monotonic()
    events = seconds >= GAME_MINIMUM
    if events:
        play_for(game, HURRY_UP_AFTER - 8)
        samples.append(rss_kib(game.proc.pid))
        _, shown, gone = watch_hurry_up(game, 60)
        print("hurry-up banner at %.1fs of the round, gone %.1fs later" %
              (shown - start, gone - shown))
        play_for(game, TOO_LATE_AFTER + TOO_LATE_MARGIN)
        # Play is running again after the too-late jingle: both players walk.
        check_walks(game, GREEN, "Left", "Right")
        check_walks(game, CYAN, "a", "d")
    remaining = seconds - (time.monotonic() - start)
    while remaining > 0:
        play_for(game, min(30, remaining))
        samples.append(rss_kib(game.proc.pid))
        print("resident %d KiB after %.0fs of the round" % (samples[-1], time.monotonic() - start))
        remaining = seconds - (time.monotonic() - start)
    leave_round(game)
    wait_for(lambda: title_showing(game, game.screenshot()), 10, "the title screen")
    return events


def timed_events_played_back():
    """The long recording, through both timed events, played back fast with sound."""
    folder = scratch_dir()
    try:
        path = os.path.join(folder, "long.rec")
        said = make_long_recording(path)
        check_plays_back(path, "null", len(Recorded(path).ticks), int(said["checksum"], 16))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_soak():
    asked = os.environ.get("SOAK_SECONDS")
    if not asked and "ASAN_OPTIONS" not in os.environ:
        raise Skip("not a sanitizer build and no SOAK_SECONDS")
    if asked:
        total = int(asked)
        first = max(GAME_MINIMUM, total * 0.55)
        second = max(15, total - first - 10)
    else:
        first, second = SHORT_GAMES
        timed_events_played_back()
    env = {"ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), QUARANTINE]))}
    with Game(sound="null", name="soak", env=env) as game:
        began = time.monotonic()
        samples = []
        # The short session's first game is too short for the timed events.
        check(play_game(game, "2", first, samples) or not asked,
              "the first game passed no events")
        start_rss = samples[0]
        play_game(game, "2", second, samples)
        end_rss = rss_kib(game.proc.pid)
        quit_from_front(game)
        took = time.monotonic() - began
    print("soak: %.0fs, resident %d KiB at the start, %d KiB at the end, most %d KiB"
          % (took, start_rss, end_rss, max(samples + [end_rss])))
    check(end_rss - start_rss <= ALLOWED_GROWTH_KIB,
          "resident size grew by %d KiB" % (end_rss - start_rss))


if __name__ == "__main__":
    sys.stdout.reconfigure(line_buffering=True)
    run([test_soak])

"""No sound device at all: a whole two-player game, through the hurry-up banner and the
too-late event, back to the title and out, with every sample call finding no driver.
The round's events come after a minute of play and fifteen seconds more, so this test
takes about a minute and a half; it plays with both players while it waits."""

import subprocess
import time

from harness import Failure, Game, check, run, wait_for
from reliability_flow import (CYAN, GREEN, check_walks, in_round, leave_round, play_for,
                              quit_from_front, round_banner_showing, title_showing,
                              watch_hurry_up, window_shot)

PLAY_SECONDS_TO_HURRY_UP = 60  # 3600 ticks of play
SECONDS_FROM_BANNER_TO_TOO_LATE = 15  # 900 more ticks
LATE_SLACK = 5  # how much later than its time the banner may come on a loaded machine


def into_play(game, digit, timeout=60):
    """Presses the digit through the front end while taking quick captures of the window,
    until the round banner shows, which it does from the first tick of play. Returns
    (the start of the last capture without it, the start of the first with it): play
    began between the two."""
    before = None
    pressed = 0.0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check(game.alive(), "the game ended before play (exit %s)" % game.proc.returncode)
        taken = time.monotonic()
        try:
            shot = window_shot(game)
        except subprocess.CalledProcessError:
            # The window is still being set up (the library opens it small, then sizes
            # it); a capture that failed shows nothing.
            time.sleep(0.05)
            continue
        if in_round(game, shot):
            if round_banner_showing(game, shot):
                check(before is not None, "the round banner was up at the first capture")
                return before, taken
        elif taken - pressed > 0.4:
            game.press(digit)
            pressed = time.monotonic()
        before = taken
    raise Failure("no round banner within %ds" % timeout)


def test_whole_flow_without_sound():
    with Game(sound="none", name="nosound") as game:
        not_yet, started = into_play(game, "2")
        print("play began within %.2fs" % (started - not_yet))
        play_for(game, PLAY_SECONDS_TO_HURRY_UP - 8 - (time.monotonic() - started))
        seen, shown_at, gone_at = watch_hurry_up(game, 40)
        # The banner came at or before shown_at; timed from the captures either side of
        # the start of play, these bound the round's own time to it.
        longest, shortest = shown_at - not_yet, shown_at - started
        print("hurry-up banner after %.2f to %.2fs of play, first seen in rows %d to %d, "
              "gone %.2fs later" % (shortest, longest, seen[0], seen[-1], gone_at - shown_at))
        check(longest >= PLAY_SECONDS_TO_HURRY_UP, "the banner came after only %.2fs" % longest)
        check(shortest <= PLAY_SECONDS_TO_HURRY_UP + LATE_SLACK,
              "the banner came only after %.2fs" % shortest)
        # Without a jingle to wait for, the banner passes in well under a second.
        check(gone_at - shown_at < 5, "the banner stood for %.1fs" % (gone_at - shown_at))
        check_walks(game, GREEN, "Left", "Right")
        # Past the too-late event, play goes on for both players.
        play_for(game, SECONDS_FROM_BANNER_TO_TOO_LATE + 2)
        check_walks(game, GREEN, "Left", "Right")
        check_walks(game, CYAN, "a", "d")
        leave_round(game)
        wait_for(lambda: title_showing(game, game.screenshot()), 10, "the title screen")
        quit_from_front(game)


if __name__ == "__main__":
    run([test_whole_flow_without_sound])

"""No sound device at all: a whole two-player game, through the hurry-up banner and the
too-late event, back to the title and out, with every sample call finding no driver.
The round's events come after a minute of play and fifteen seconds more, so this test
takes about a minute and a half; it plays with both players while it waits."""

import time

from harness import Game, check, run, wait_for
from reliability_flow import (CYAN, GREEN, check_walks, into_round, leave_round, play_for,
                              quit_from_front, title_showing, watch_hurry_up)

PLAY_SECONDS_TO_HURRY_UP = 60  # 3600 ticks of play
SECONDS_FROM_BANNER_TO_TOO_LATE = 15  # 900 more ticks
WALK_IN_SECONDS = 1.5


def test_whole_flow_without_sound():
    with Game(sound="none", name="nosound") as game:
        check(into_round(game, "2") is not None, "the game ended before the round")
        round_start = time.monotonic()
        play_for(game, PLAY_SECONDS_TO_HURRY_UP - 8)
        seen, shown_at, gone_at = watch_hurry_up(game, 40)
        after = shown_at - round_start
        print("hurry-up banner after %.1fs of the round, first seen in rows %d to %d, gone "
              "%.2fs later" % (after, seen[0], seen[-1], gone_at - shown_at))
        check(after >= PLAY_SECONDS_TO_HURRY_UP, "the banner came after only %.1fs" % after)
        check(after <= PLAY_SECONDS_TO_HURRY_UP + WALK_IN_SECONDS + 10,
              "the banner came only after %.1fs" % after)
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

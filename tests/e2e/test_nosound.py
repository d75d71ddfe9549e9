"""No sound device at all. A two-player game in real time, recorded: into a round, both
players walk, blow, laugh and jump with every sample call finding no driver, back to the
title and out. The hurry-up banner and the too-late event come only after a minute of
play and fifteen seconds more; the long recording plays through them in a few seconds,
played back fast with no sound device: its state checksums, compared every second of
it, prove that both events come on the same ticks as in the round it was made in. The
jingles hold the round by the waits its header keeps, and the round recorded here
without a device took the same waits as the maker took from the samples."""

import os
import shutil

from harness import Game, check, run
from recordings import Recorded, check_plays_back, make_long_recording, scratch_dir
from reliability_flow import (BUBBLE_RIM, CYAN, GREEN, WALK_IN_X, check_walks, into_round,
                              jump_until_high, leave_round, pixels_of, press_until,
                              quit_from_front, wait_walked_in, window_shot)


def test_without_sound():
    folder = scratch_dir()
    try:
        played = os.path.join(folder, "played.rec")
        with Game(sound="none", name="nosound", args=["--record", played]) as game:
            check(into_round(game, "2") is not None, "the game ended before the round")
            wait_walked_in(game, GREEN, WALK_IN_X[0])
            wait_walked_in(game, CYAN, WALK_IN_X[1])
            check_walks(game, GREEN, "Left", "Right")
            check_walks(game, CYAN, "a", "d")
            press_until(game, ["Shift_R", "Control_L"],
                        lambda: pixels_of(game, window_shot(game), BUBBLE_RIM), 15,
                        "a blown bubble")
            game.press("Down", "s")  # both laugh, with no sample to play
            jump_until_high(game, ["Up", "w"], [GREEN, CYAN])
            leave_round(game)
            quit_from_front(game)
        long = os.path.join(folder, "long.rec")
        said = make_long_recording(long)
        made, here = Recorded(long), Recorded(played)
        # With no device the jingles hold the round as long as where they sound: the
        # waits come from the samples, not from the mixer.
        check(made.hurry_up_wait > 0 and made.too_late_wait > 0,
              "jingle waits %d and %d" % (made.hurry_up_wait, made.too_late_wait))
        check((here.hurry_up_wait, here.too_late_wait) == (made.hurry_up_wait, made.too_late_wait),
              "jingle waits %d and %d without sound, %d and %d from the samples"
              % (here.hurry_up_wait, here.too_late_wait, made.hurry_up_wait, made.too_late_wait))
        check_plays_back(long, "none", len(made.ticks), int(said["checksum"], 16))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    run([test_without_sound])

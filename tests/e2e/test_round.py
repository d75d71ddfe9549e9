"""A round played through the front end with both players' real keys, then Esc back to
the title and Esc again to quit. The one-player game runs with the frame cap on."""

from harness import Game, check, run
from reliability_flow import (BUBBLE_RIM, CYAN, GREEN, WALK_IN_X, YELLOW, into_round,
                              jump_until_high, leave_round, moved_by, pixels_of, press_until,
                              quit_from_front, wait_walked_in, walk_toward_each_other,
                              watch_boxes)

# Between the two walk-in places: a bubble shot from either side travels 68 pixels and
# so stays on its own side of this column.
MIDDLE_X = (WALK_IN_X[0] + WALK_IN_X[1]) // 2


def rims(game, x0, x1):
    return pixels_of(game, game.screenshot(), BUBBLE_RIM, x0, 0, x1)


def test_two_player_round():
    # The setting's default: a frame on every pass while the picture moves.
    with Game(name="round2", gfx={"frame_cap": 0}) as game:
        check(into_round(game, "2") is not None, "the game ended before the round")
        one = wait_walked_in(game, GREEN, WALK_IN_X[0])
        two = wait_walked_in(game, CYAN, WALK_IN_X[1])
        shot = game.screenshot()
        game.save_screenshot(shot, "round-two-players")
        check(pixels_of(game, shot, YELLOW, 264, 32, 320, 40), "no 1UP label")
        check(len(pixels_of(game, shot, CYAN, 288, 112, 320, 120)) > 0, "no player-two lives")

        # A new game faces player one right and player two left: each blows a bubble in
        # front of it, toward the middle, and neither bubble crosses it.
        def both_blown():
            shot = game.screenshot()
            front_of_one = pixels_of(game, shot, BUBBLE_RIM, one[2] + 1, 0, MIDDLE_X)
            front_of_two = pixels_of(game, shot, BUBBLE_RIM, MIDDLE_X, 0, two[0])
            return shot if front_of_one and front_of_two else None
        shot = press_until(game, ["Shift_R", "Control_L"], both_blown, 15,
                           "a bubble in front of each player")
        game.save_screenshot(shot, "round-bubbles")

        # Both walk toward the middle: Right for player one, A for player two.
        walk_toward_each_other(game, one, two, 10)

        # Both jump: feet well above the floor at some moment.
        jump_until_high(game, ["Up", "w"], [GREEN, CYAN])
        leave_round(game)
        quit_from_front(game)


def test_one_player_round():
    # One frame a tick: the round plays the same with the cap on.
    with Game(name="round1", gfx={"frame_cap": 1}) as game:
        check(into_round(game, "1") is not None, "the game ended before the round")
        one = wait_walked_in(game, GREEN, WALK_IN_X[0])
        shot = game.screenshot()
        check(not pixels_of(game, shot, CYAN), "player two shows in a one-player game")
        check(len(pixels_of(game, shot, CYAN, 288, 112, 320, 120)) > 0,
              "the player-two section still shows its lives")
        press_until(game, ["Shift_R"], lambda: rims(game, one[2] + 1, MIDDLE_X), 15,
                    "a bubble in front of player one")
        watch_boxes(game, [GREEN], moved_by(one, 10), 10, "player one walking right",
                    keys=["Right"])
        jump_until_high(game, ["Up"], [GREEN])
        leave_round(game)
        quit_from_front(game)


if __name__ == "__main__":
    run([test_two_player_round, test_one_player_round])

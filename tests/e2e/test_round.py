"""A round played through the front end with both players' real keys, then Esc back to
the title and Esc again to quit."""

import time

from harness import Game, check, run, wait_for

GREEN = (68, 204, 68)  # player one's body
CYAN = (0, 255, 204)  # player two's body
RULE_RED = (153, 0, 0)
BUBBLE_RIM = (100, 190, 240)
FIELD_W, FIELD_H = 256, 200


def pixels_of(game, shot, colour, x0=0, y0=0, x1=FIELD_W, y1=FIELD_H):
    """Logical pixels of one colour inside a box (the play-field by default)."""
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1)
            if game.logical_pixel(shot, x, y) == colour]


def in_round(game, shot):
    return game.logical_pixel(shot, 300, 19) == RULE_RED


def start_game(game, digit):
    """Splash images, title and credits all take the digit key; the story then runs by
    itself. Presses it until the round's side panel shows."""
    def pressed_into_round():
        check(game.alive(), "the game ended before the round: exit %s, output: %s %s"
              % (game.proc.returncode, game.read_stdout(), game.read_stderr()[-500:]))
        shot = game.screenshot()
        if in_round(game, shot):
            return shot
        game.press(digit)
        return None
    return wait_for(pressed_into_round, 60, "the round after the front end", interval=0.5)


def box_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def character_box(game, colour, timeout=10, what="a character"):
    def found():
        pts = pixels_of(game, game.screenshot(), colour)
        return box_of(pts) if pts else None
    return wait_for(found, timeout, what, interval=0.1)


def wait_walked_in(game, colour, target_x):
    """The walk cell spans x - 14 to x + 5 with the feet on y 191."""
    def at_target():
        pts = pixels_of(game, game.screenshot(), colour)
        if not pts:
            return None
        x0, y0, x1, y1 = box_of(pts)
        return (x0, y0, x1, y1) if x0 >= target_x - 14 and x1 <= target_x + 5 and y1 <= 191 \
            and y0 > 170 else None
    return wait_for(at_target, 15, "the character at x %d after the walk-in" % target_x)


def leave_and_quit(game):
    game.press("Escape")
    wait_for(lambda: not in_round(game, game.screenshot()), 20, "the title after Esc")

    def quit_from_title():
        if not game.alive():
            return True
        game.press("Escape")
        return not game.alive()
    wait_for(quit_from_title, 15, "the program to end after Esc on the title", interval=1.0)
    rc = game.wait_exit(10)
    check(rc == 0, "exit code %s, stderr: %s" % (rc, game.read_stderr()))


def test_two_player_round():
    with Game(name="round2") as game:
        start_game(game, "2")
        one = wait_walked_in(game, GREEN, 34)
        two = wait_walked_in(game, CYAN, 224)
        shot = game.screenshot()
        game.save_screenshot(shot, "round-two-players")
        check(pixels_of(game, shot, (255, 255, 0), 264, 32, 320, 40), "no 1UP label")
        check(len(pixels_of(game, shot, CYAN, 288, 112, 320, 120)) > 0, "no player-two lives")

        # Both walk toward the middle: Right for player one, A for player two.
        game.hold(["Right", "a"], 0.8)
        moved_one = character_box(game, GREEN)
        moved_two = character_box(game, CYAN)
        check(moved_one[0] >= one[0] + 10, "player one did not walk right: %s -> %s"
              % (one, moved_one))
        check(moved_two[2] <= two[2] - 10, "player two did not walk left: %s -> %s"
              % (two, moved_two))

        # Both jump: feet well above the floor at some moment of the jump.
        game.press("Up", "w", hold=0.15)
        deadline = time.monotonic() + 1.5
        highest = {GREEN: 200, CYAN: 200}
        while time.monotonic() < deadline and max(highest.values()) > 170:
            shot = game.screenshot()
            for colour in highest:
                pts = pixels_of(game, shot, colour)
                if pts:
                    highest[colour] = min(highest[colour], box_of(pts)[3])
        check(highest[GREEN] <= 170, "player one did not jump (feet at %d)" % highest[GREEN])
        check(highest[CYAN] <= 170, "player two did not jump (feet at %d)" % highest[CYAN])
        # Both blow a bubble.
        game.press("Shift_R", "Control_L")
        shot = wait_for(lambda: (lambda s: s if len(pixels_of(game, s, BUBBLE_RIM)) >= 2
                                 else None)(game.screenshot()), 5, "a blown bubble")
        game.save_screenshot(shot, "round-bubbles")
        leave_and_quit(game)


def test_one_player_round():
    with Game(name="round1") as game:
        start_game(game, "1")
        one = wait_walked_in(game, GREEN, 34)
        shot = game.screenshot()
        check(not pixels_of(game, shot, CYAN), "player two shows in a one-player game")
        check(len(pixels_of(game, shot, CYAN, 288, 112, 320, 120)) > 0,
              "the player-two section still shows its lives")
        game.hold(["Right"], 0.6)
        moved = character_box(game, GREEN)
        check(moved[0] >= one[0] + 10, "player one did not walk right: %s -> %s" % (one, moved))
        game.press("Shift_R")
        wait_for(lambda: pixels_of(game, game.screenshot(), BUBBLE_RIM), 5, "a blown bubble")
        leave_and_quit(game)


if __name__ == "__main__":
    run([test_two_player_round, test_one_player_round])

#!/usr/bin/env python3
# screenshots.py -- plays through the front end and into a round in 2xSaI mode and saves
# the title, credits, story and round screens as PNG pictures for the README.
#
#   PLUFFET_BIN=build/pluffet PLUFFET_RUN_DIR=build/run tools/screenshots.py docs
#
# Runs the real game under its own Xvfb through the end-to-end harness.

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Game, Screenshot  # noqa: E402

GFX = {"width": 640, "height": 400, "window": 1, "stretch": 0, "2xSAI": 1}
WHITE, YELLOW, RULE_RED = (255, 255, 255), (255, 255, 0), (153, 0, 0)


def near(a, b):
    # The enlarger blends the edges of thin strokes, so colours are matched loosely.
    return all(abs(p - q) <= 40 for p, q in zip(a, b))


def wait_for_screen(game, colour, box, what, timeout=20):
    """Polls the screen until some logical pixel of box (x0, x1, y0, y1) shows colour."""
    x0, x1, y0, y1 = box
    deadline = time.monotonic() + timeout
    while True:
        shot = game.screenshot()
        if any(near(game.logical_pixel(shot, x, y), colour)
               for y in range(y0, y1) for x in range(x0, x1)):
            return shot
        if time.monotonic() > deadline or not game.alive():
            raise SystemExit("screenshots: no %s on the screen" % what)
        time.sleep(0.2)


def window_part(shot, w, h):
    rows = [shot.data[y * shot.width * 3:(y * shot.width + w) * 3] for y in range(h)]
    return Screenshot(w, h, b"".join(rows))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "docs"
    os.makedirs(out, exist_ok=True)

    def save(shot, name):
        window_part(shot, GFX["width"], GFX["height"]).save_png(os.path.join(out, name + ".png"))
        print("saved", os.path.join(out, name + ".png"))

    with Game(gfx=GFX, sound="none") as game:
        # Two splash pictures, each waiting for a key.
        time.sleep(1.0)
        game.press("Return")
        time.sleep(0.5)
        game.press("Return")
        # The title screen's prompt, white on the bottom line.
        save(wait_for_screen(game, WHITE, (60, 260, 185, 190), "title"), "title")
        game.press("Return")
        # The credits: the two score rows in the players' colours.
        save(wait_for_screen(game, (0, 255, 204), (160, 176, 81, 87), "credits"), "credits")
        game.press("2")
        # The story: "! GOOD  LUCK !" under the four lines.
        time.sleep(1.5)
        save(wait_for_screen(game, YELLOW, (104, 216, 49, 55), "story"), "story")
        # The round: the side panel's red rules, then a moment of play with bubbles.
        wait_for_screen(game, RULE_RED, (270, 318, 18, 23), "round", timeout=30)
        time.sleep(2.0)
        game.hold(["Right"], 0.4)
        game.keydown("Shift_R", "Control_L")
        time.sleep(0.6)
        game.keydown("Up", "w")
        time.sleep(0.35)
        shot = game.screenshot()
        game.keyup("Shift_R", "Control_L", "Up", "w")
        save(shot, "round")


if __name__ == "__main__":
    main()

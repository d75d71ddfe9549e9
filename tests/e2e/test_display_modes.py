"""The first splash picture in each scaled display mode, checked on the screen: where the
picture lands and at what scale, and whether it went through the Super2xSaI enlarger
(which blends colours along edges that nearest-pixel scaling keeps sharp)."""

from harness import Game, check, run
from reliability_flow import picture, quit_from_front

LOGICAL_W, LOGICAL_H = 320, 200

# (name, gfx keys, presentation rectangle x, y, w, h, smoothed). The rectangles follow
# from the display rules: "stretch" fills the size asked for; 2xSaI enlarges to 640x400
# first. Each size is one that a wrong mode would put elsewhere or at another scale.
MODES = [
    ("stretched", {"width": 960, "height": 400, "stretch": 1}, (0, 0, 960, 400), False),
    ("2xsai", {"width": 640, "height": 400, "2xSAI": 1}, (0, 0, 640, 400), True),
    ("2xsai-stretched", {"width": 800, "height": 500, "stretch": 1, "2xSAI": 1},
     (0, 0, 800, 500), True),
]

MIN_CHECKED = 300  # flat spots of the picture checked for their place on the screen
MIN_BLENDED = 500  # screen pixels of colours the picture does not have, when smoothed


def flat_spots(pic):
    """Logical pixels whose 3x3 neighbourhood is one colour: any scaler, smoothing or
    not, shows that colour around the spot's centre, wherever it rounds."""
    spots = []
    for y in range(2, LOGICAL_H - 2, 3):
        for x in range(2, LOGICAL_W - 2, 3):
            c = pic.pixel(x, y)
            if all(pic.pixel(x + dx, y + dy) == c for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                spots.append((x, y, c))
    return spots


def on_screen(rect, x, y):
    """The screen pixel at the centre of logical pixel (x, y) in the rectangle."""
    rx, ry, rw, rh = rect
    return rx + (2 * x + 1) * rw // (2 * LOGICAL_W), ry + (2 * y + 1) * rh // (2 * LOGICAL_H)


def misplaced(shot, rect, spots):
    return [(x, y) for x, y, c in spots if shot.pixel(*on_screen(rect, x, y)) != c]


def blended(shot, rect, colours):
    rx, ry, rw, rh = rect
    return sum(1 for y in range(ry, ry + rh) for x in range(rx, rx + rw)
               if shot.pixel(x, y) not in colours)


def check_mode(name, gfx, rect, smoothed):
    with Game(gfx=gfx, sound="none", name="mode-" + name) as game:
        pic = picture(game, "hastemoot.pcx")
        spots = flat_spots(pic)
        check(len(spots) >= MIN_CHECKED, "only %d flat spots in the picture" % len(spots))
        colours = {pic.pixel(x, y) for y in range(LOGICAL_H) for x in range(LOGICAL_W)}
        try:
            shot = game.wait_screen(lambda s: not misplaced(s, rect, spots), 20,
                                    "the first splash picture filling %s" % (rect,))
        except Exception:
            shot = game.screenshot()
            wrong = misplaced(shot, rect, spots)
            raise AssertionError("%s: %d of %d spots off, the first %s" % (
                name, len(wrong), len(spots), wrong[:5]))
        game.save_screenshot(shot, "mode-" + name)
        count = blended(shot, rect, colours)
        print("%s: %d spots in place, %d screen pixels of blended colours" %
              (name, len(spots), count))
        if smoothed:
            check(count >= MIN_BLENDED, "%s: only %d blended pixels: not enlarged by 2xSaI"
                  % (name, count))
        else:
            check(count == 0, "%s: %d pixels of colours the picture does not have" % (name, count))
        quit_from_front(game)


def make_test(mode):
    def test():
        check_mode(*mode)
    test.__name__ = "test_%s" % mode[0].replace("-", "_")
    return test


if __name__ == "__main__":
    run([make_test(m) for m in MODES])

"""The game opens its window and Esc on the title screen ends it cleanly."""

from harness import Game, check, run, wait_for
from reliability_flow import is_title, picture, shows_picture


def test_window_opens_and_esc_on_title_quits():
    with Game() as game:
        check(game.find_window() is not None, "no window titled Pluffet")
        # Each splash picture stays until a key; then Esc on the title screen.
        for name in ("hastemoot.pcx", "title.pcx"):
            game.wait_screen(shows_picture(game, picture(game, name)), 20, name)
            game.press("Return")
        game.wait_screen(is_title(game), 20, "the title screen")
        game.press("Escape")
        rc = game.wait_exit(30)
        check(rc == 0, "exit code %s, stderr: %s" % (rc, game.read_stderr()))


def test_default_window_size():
    """A settings.ini that names no size gives the game's own, 768x544."""
    game = Game()
    settings = game.path("settings.ini")
    lines = [line for line in open(settings).read().splitlines(True)
             if not line.startswith(("width =", "height ="))]
    with open(settings, "w") as f:
        f.writelines(lines)
    with game:
        # The library opens the window small and then sizes it.
        wait_for(lambda: "768x544" in game.xdotool("getwindowgeometry", game.window), 10,
                 "a 768x544 window")


if __name__ == "__main__":
    run([test_window_opens_and_esc_on_title_quits, test_default_window_size])

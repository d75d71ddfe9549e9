"""The game as a desktop program: the window's close button ends it from every screen
(the download's progress screen included), a lost X display ends it with one line on
stderr and exit code 1, and SIGTERM, SIGINT and SIGHUP end it cleanly.

With --soak (`make soak`) it runs the longer checks instead: the close button under the
hurry-up and too-late jingles, a minute into play, whose waits the unit tests already
cover, and the lost display tried again and again on the title and in a round."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import time

from harness import SOURCE_DIR, Failure, Game, check, run, wait_for
from reliability_flow import (CYAN, GREEN, WALK_IN_X, exited, in_round, into_round, is_black,
                              is_credits, is_story, picture, shows_picture, title_showing,
                              wait_walked_in, watch_hurry_up, window_shot)

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
from media_server import MediaServer  # noqa: E402

CLOSE_REQUEST = os.environ.get("PLUFFET_CLOSE_REQUEST", "")
LOST_LINE = "Pluffet: lost the connection to the display"
# What the game writes when it ends without its clean shutdown; a clean one writes nothing.
FORCED_LINES = ("Pluffet: the shutdown did not finish in time", "Pluffet: asked again to end")
# Bounds on a loaded machine; the game itself takes a few frames at most.
CLOSE_BOUND = 5.0
LOST_BOUND = 4.0


# --- actions ---------------------------------------------------------------------------

def send_close_request(game):
    """What a window manager sends for the title bar's close button or Alt+F4."""
    out = subprocess.run([CLOSE_REQUEST, game.window], env=game.xenv(), capture_output=True,
                         timeout=10)
    check(out.returncode == 0, "close_request failed: %s" % out.stderr.decode())


def expect_clean_end(game, code, what, sent_at, bound):
    rc = game.wait_exit(30)
    took = time.monotonic() - sent_at
    err = game.read_stderr()
    print("%s: exit %s after %.2fs" % (what, rc, took))
    check(rc == code, "%s: exit code %s, not %s; stderr: %s" % (what, rc, code, err[-1500:]))
    check(took < bound, "%s: took %.2fs to end" % (what, took))
    check("Shutting down Allegro" not in err and "Segmentation" not in err,
          "%s: crash report on stderr: %s" % (what, err[-1500:]))
    check(not any(line in err for line in FORCED_LINES),
          "%s: ended without its clean shutdown: %s" % (what, err[-1500:]))
    return err


def close_and_expect_zero(game, what):
    send_close_request(game)
    expect_clean_end(game, 0, what, time.monotonic(), CLOSE_BOUND)


def to_splash(game, number):
    """The first or second splash picture; the second after one key."""
    game.wait_screen(shows_picture(game, picture(game, "hastemoot.pcx")), 30,
                     "the first splash picture")
    if number == 2:
        game.press("Return")
        game.wait_screen(shows_picture(game, picture(game, "title.pcx")), 20,
                         "the second splash picture")


def to_title(game):
    def pressed_to_title():
        shot = game.screenshot()
        if title_showing(game, shot) and not is_credits(game)(shot):
            return True
        game.press("Return")
        return False
    wait_for(pressed_to_title, 30, "the title screen", interval=0.4)


def to_credits(game):
    to_title(game)
    game.press("Return")
    game.wait_screen(is_credits(game), 20, "the credits screen")


def to_story(game):
    to_credits(game)
    game.press("2")
    game.wait_screen(is_story(game), 20, "the story")


def to_black_pause(game):
    to_story(game)
    # The pause lasts a second: quick captures of the window alone catch it.
    wait_for(lambda: is_black(game)(window_shot(game)), 15, "the black pause", interval=0.01)


def to_walk_in(game):
    check(into_round(game, "2") is not None, "the game ended before the round")


def to_play(game):
    to_walk_in(game)
    # Play begins where the walk-in leaves both characters.
    wait_walked_in(game, GREEN, WALK_IN_X[0])
    wait_walked_in(game, CYAN, WALK_IN_X[1])
    check(in_round(game, game.screenshot()), "the round is gone")


def to_hurry_up_jingle(game):
    """The banner standing in the middle while its jingle plays."""
    to_walk_in(game)
    def banner_waits():
        check(not exited(game), "the game ended (exit %s)" % game.proc.returncode)
        from reliability_flow import banner_rows
        rows = banner_rows(game, window_shot(game))
        return rows and 90 <= min(rows) <= 100
    wait_for(banner_waits, 90, "the hurry-up banner at its stop", interval=0.05)


def field_of(game):
    shot = window_shot(game)
    return [game.logical_pixel(shot, x, y) for x in range(0, 256, 3) for y in range(120, 200, 3)]


def to_too_late_jingle(game):
    """Everything stands still while the too-late jingle plays, fifteen seconds of play
    after the hurry-up banner has gone: three identical captures 0.2 s apart, when the
    characters' walking strips change every quarter of a second in play."""
    to_walk_in(game)
    _, _, gone = watch_hurry_up(game, 90)
    still = []
    def frozen():
        check(not exited(game), "the game ended (exit %s)" % game.proc.returncode)
        still.append(field_of(game))
        del still[:-3]
        return len(still) == 3 and still[0] == still[1] == still[2]
    # Play never stands still this long, so one wait from the banner's end serves.
    wait_for(frozen, gone + 22.0 - time.monotonic(),
             "the round standing still under the too-late jingle", interval=0.2)


# --- close requests --------------------------------------------------------------------

FRONT_PLACES = [("first_splash", lambda g: to_splash(g, 1)),
                ("second_splash", lambda g: to_splash(g, 2)),
                ("title", to_title), ("credits", to_credits), ("story", to_story),
                ("black_pause", to_black_pause), ("walk_in", to_walk_in), ("play", to_play)]

LONG_PLACES = [("hurry_up_jingle", to_hurry_up_jingle), ("too_late_jingle", to_too_late_jingle)]


def close_at(name, reach):
    with Game(sound="null", name="close-" + name) as game:
        reach(game)
        close_and_expect_zero(game, "close request on " + name)


def test_close_request_on_every_screen():
    for name, reach in FRONT_PLACES:
        close_at(name, reach)


def test_close_request_under_the_jingles():
    for name, reach in LONG_PLACES:
        close_at(name, reach)


def slow_download(name, missing):
    """A game whose `missing` files come from a slow server, the last of them padded to
    half a minute at the server's rate; returns the game and the started server."""
    game = Game(sound="null", name=name)
    root = os.path.join(game.root, "server")
    os.makedirs(os.path.join(root, "media"))
    for each in missing:
        shutil.copy(game.path(each), os.path.join(root, each))
        os.remove(game.path(each))
    with open(os.path.join(root, missing[-1]), "ab") as f:
        f.write(b"\0" * 600000)
    server = MediaServer(root, mode="slow", rate=20000)
    server.start_thread()
    game.use_media_server(server.port)
    return game, server


def wait_arriving(game, name, what):
    """The part files of `name` once one of them holds a byte."""
    parts = game.path(name) + ".part-??????"
    wait_for(lambda: any(os.path.getsize(p) > 0 for p in glob.glob(parts)), 30, what)
    return parts


def test_close_request_during_a_slow_download():
    first, cut = "media/laugh2.wav", "media/theme.ogg"
    game, server = slow_download("close-download", [first, cut])
    try:
        with game:
            parts = wait_arriving(game, cut, "the second missing file to start arriving")
            close_and_expect_zero(game, "close request during a download")
            check(not glob.glob(parts), "the part file was left behind")
            check(not os.path.exists(game.path(cut)), "the file cut short was kept")
            check(os.path.exists(game.path(first)), "the file fetched first is gone")
            gets = [e for e in server.events if e.startswith("GET ")]
            check(len(gets) == 2, "requests after the close request: %s" % gets)
    finally:
        server.stop()


# --- a lost display --------------------------------------------------------------------

def lose_display(game, how):
    sent = time.monotonic()
    if how == "kill":
        game.xvfb.proc.kill()
    else:
        game.xvfb.proc.terminate()
    err = expect_clean_end(game, 1, "display lost (%s)" % how, sent, LOST_BOUND)
    lines = [line for line in err.splitlines() if LOST_LINE in line]
    check(len(lines) == 1, "stderr: %s" % err[-1500:])


LOST_PLACES = [("title", to_title), ("round", to_play)]


def lose_display_at(place, reach, how):
    with Game(sound="null", name="lost-" + place) as game:
        reach(game)
        lose_display(game, how)


def test_lost_display_on_the_title_and_in_a_round():
    # Each place once: the display killed on the title, terminated in the round.
    for (place, reach), how in zip(LOST_PLACES, ("kill", "terminate")):
        lose_display_at(place, reach, how)


def test_lost_display_again_and_again():
    # What went wrong before came and went, so each place is tried a few times.
    for attempt in range(3):
        for place, reach in LOST_PLACES:
            lose_display_at(place, reach, ("kill", "terminate")[attempt % 2])


# --- signals ---------------------------------------------------------------------------

def test_signals_on_the_title_and_in_a_round():
    cases = [(signal.SIGTERM, "title", to_title), (signal.SIGTERM, "round", to_play),
             (signal.SIGINT, "title", to_title), (signal.SIGINT, "round", to_play),
             (signal.SIGHUP, "title", to_title)]
    for number, place, reach in cases:
        with Game(sound="null", name="signal-" + place) as game:
            reach(game)
            game.proc.send_signal(number)
            expect_clean_end(game, 128 + number, "%s on the %s" % (number.name, place),
                             time.monotonic(), CLOSE_BOUND)


# --- from the first instant ------------------------------------------------------------

def threads_of(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return int(next(line for line in f if line.startswith("Threads:")).split()[1])
    except (OSError, StopIteration):
        return 0


def test_signal_and_close_request_the_instant_the_window_appears():
    """The library puts its own signal handlers in place while it starts, and they end
    the game by SIGABRT; the game's hold from its first instruction. A close request
    that comes as the window appears is not lost either."""
    for attempt in range(3):
        with Game(sound="null", name="early-signal") as game:
            game.proc.send_signal(signal.SIGTERM)
            expect_clean_end(game, 128 + signal.SIGTERM, "SIGTERM as the window appears",
                             time.monotonic(), CLOSE_BOUND)
    game = Game(sound="null", name="earliest-signal")
    try:
        game.start(wait_window=False)
        # The first instruction of main starts a thread: the signal goes as soon as it
        # is there, long before the library has started.
        wait_for(lambda: threads_of(game.proc.pid) >= 2 or not game.alive(), 10,
                 "the game's main to begin", interval=0.002)
        game.proc.send_signal(signal.SIGTERM)
        expect_clean_end(game, 128 + signal.SIGTERM, "SIGTERM as main begins",
                         time.monotonic(), CLOSE_BOUND)
    finally:
        game.stop()
    with Game(sound="null", name="early-close") as game:
        close_and_expect_zero(game, "close request as the window appears")


def destroy_window_and_expect_one_line(game, what):
    sent = time.monotonic()
    game.xdotool("windowclose", game.window)
    err = expect_clean_end(game, 1, what, sent, LOST_BOUND)
    check("X Error" not in err, "%s: Xlib's error on stderr: %s" % (what, err[-1500:]))
    lines = [line for line in err.splitlines() if line.startswith("Pluffet: ")]
    check(len(lines) == 1 and "window was destroyed" in lines[0],
          "%s: stderr: %s" % (what, err[-1500:]))


def test_window_destroyed_by_another_program():
    """xdotool windowclose destroys the game's window behind its back: the game ends
    with one line of its own, on the title and while a sound is fetched, whose part
    file goes with it."""
    with Game(sound="null", name="destroyed-title") as game:
        to_title(game)
        destroy_window_and_expect_one_line(game, "window destroyed on the title")
    cut = "media/hurry-up.ogg"
    game, server = slow_download("destroyed-download", [cut])
    try:
        with game:
            parts = wait_arriving(game, cut, "the missing file to start arriving")
            destroy_window_and_expect_one_line(game, "window destroyed during a download")
            check(not glob.glob(parts), "the part file was left behind")
    finally:
        server.stop()


if __name__ == "__main__":
    if not CLOSE_REQUEST:
        raise Failure("PLUFFET_CLOSE_REQUEST is not set")
    if "--soak" in sys.argv[1:]:
        run([test_close_request_under_the_jingles, test_lost_display_again_and_again])
    run([test_close_request_on_every_screen, test_close_request_during_a_slow_download,
         test_lost_display_on_the_title_and_in_a_round, test_signals_on_the_title_and_in_a_round,
         test_signal_and_close_request_the_instant_the_window_appears,
         test_window_destroyed_by_another_program])

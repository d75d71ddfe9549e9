"""Sound files missing at start-up are fetched from a slow loopback server with their
name and per cent on screen; mute and full screen work there and end nothing; any other
key during a transfer ends the whole pass, so that file and every file after it stay
missing while the files fetched before it stay."""

import glob
import os
import shutil
import sys
import time

from harness import SOURCE_DIR, Game, check, run, wait_for
from reliability_flow import press_on_to_title
from test_commands import DESKTOP, as_size, heard, listen, showing_size, silent

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
from media_server import MediaServer  # noqa: E402

FETCHED = "media/laugh2.wav"  # third on the list: completes before the one cut short
CUT_SHORT = "media/theme-fast.ogg"  # seventh: the key arrives while it trickles in
AFTER = "media/too-late.ogg"  # last: never asked for, the pass having ended
RATE = 20000  # bytes a second from the server
CUT_SHORT_BYTES = 600000  # half a minute at that rate, plenty of time for the key
WHITE = (255, 255, 255)
GLYPH = 8  # the library's built-in font, drawn straight on the screen at its own size
LABEL = "DOWNLOADING " + CUT_SHORT


def holds(predicate, seconds, what):
    """Fails as soon as predicate stops holding within the next seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        check(predicate(), "broken: " + what)
        time.sleep(0.05)


def part_bytes(game, name):
    """Bytes in the game's temporary files for a sound, "<name>.part-" and six characters."""
    return sum(os.path.getsize(p) for p in glob.glob(game.path(name) + ".part-??????"))


def requests(server):
    return [e[len("GET "):] for e in list(server.events) if e.startswith("GET ")]


def white_columns(shot, top, bottom):
    """Left and right end of the white pixels in a band of rows, or None."""
    xs = [x for y in range(top, bottom) for x in range(shot.width)
          if shot.pixel(x, y) == WHITE]
    return (min(xs), max(xs)) if xs else None


def line_of(shot, game, length, top):
    """True when the white pixels of the rows from top span about length glyphs,
    centred on the window's middle (a glyph leaves a blank column or two at its edges)."""
    span = white_columns(shot, top, top + GLYPH)
    if span is None:
        return False
    centre = game.gfx["width"] // 2
    half = length * GLYPH // 2
    left, right = span
    return (centre - half <= left <= centre - half + 3
            and centre + half - 4 <= right < centre + half)


def shows_name(shot, game):
    return line_of(shot, game, len(LABEL), game.gfx["height"] // 2)


def shows_name_and_per_cent(shot, game):
    # "0%" to "99%": the key comes long before the end.
    top = game.gfx["height"] // 2 + 16
    return shows_name(shot, game) and any(line_of(shot, game, n, top) for n in (2, 3))


def per_cent_band(shot, game):
    """The rows of the per cent line, as a bytes value to compare between screenshots."""
    top = game.gfx["height"] // 2 + 16
    return shot.data[top * shot.width * 3:(top + GLYPH) * shot.width * 3]


def test_slow_download_shows_progress_and_a_key_ends_the_pass():
    game = Game(sound="capture")
    root = os.path.join(game.root, "server")
    os.makedirs(os.path.join(root, "media"))
    for name in (FETCHED, CUT_SHORT, AFTER):
        shutil.copy(game.path(name), os.path.join(root, name))
        os.remove(game.path(name))
    expected = open(os.path.join(root, FETCHED), "rb").read()
    with open(os.path.join(root, CUT_SHORT), "ab") as f:
        f.write(b"\0" * (CUT_SHORT_BYTES - os.path.getsize(os.path.join(root, CUT_SHORT))))

    server = MediaServer(root, mode="slow", rate=RATE)
    server.start_thread()
    try:
        game.use_media_server(server.port)
        with game:
            wait_for(lambda: part_bytes(game, CUT_SHORT) > 0, 30,
                     "the second missing file to start arriving")
            check(open(game.path(FETCHED), "rb").read() == expected,
                  "the file fetched first is not the served one")

            first = game.wait_screen(lambda s: shows_name_and_per_cent(s, game), 20,
                                     "the file's name and a per cent")
            game.save_screenshot(first, "download-progress")
            # The per cent moves on while the file trickles in.
            game.wait_screen(lambda s: per_cent_band(s, game) != per_cent_band(first, game),
                             20, "the per cent to change")

            # M and F11 are no keys that end the pass: the picture comes back in full
            # screen and the file goes on arriving. The mute shows at the title.
            for key in ("m", "F11"):
                game.press(key)
                arrived = part_bytes(game, CUT_SHORT)
                wait_for(lambda: part_bytes(game, CUT_SHORT) > arrived, 10,
                         "more of the file after " + key)
            wait_for(lambda: showing_size(game, *DESKTOP), 10, "full screen while downloading")
            as_size(game, *DESKTOP)
            game.wait_screen(lambda s: shows_name_and_per_cent(s, game), 10,
                             "the file's name and a per cent in full screen")
            check(len(requests(server)) == 2, "requests: %s" % requests(server))

            game.press("space")
            wait_for(lambda: not glob.glob(game.path(CUT_SHORT) + ".part-*"), 10,
                     "the file cut short to be deleted")
            # Had the pass gone on, the last file would be asked for within moments.
            holds(lambda: len(requests(server)) == 2, 2.0, "no request after the key")
            check(game.alive(), "the game ended after the pass")

            check(requests(server) == ["/games/pluffet/" + name for name in (FETCHED, CUT_SHORT)],
                  "requests: %s" % requests(server))
            check(open(game.path(FETCHED), "rb").read() == expected, "the fetched file changed")
            for name in (CUT_SHORT, AFTER):
                check(not os.path.exists(game.path(name)), name + " exists")
            check(not glob.glob(game.path("media/*.part-*")), "a temporary file is left")

            press_on_to_title(game, "the title screen in full screen")
            quiet = listen(game, 0.5, silent, "the title silent, muted while downloading")
            check(silent(quiet), "sound at the title although muted: %.0f" % quiet)
            game.press("m")
            music = listen(game, 0.5, heard, "the title music after M")
            check(heard(music), "the title music after M is faint: %.0f" % music)
    finally:
        server.stop()


if __name__ == "__main__":
    run([test_slow_download_shows_progress_and_a_key_ends_the_pass])

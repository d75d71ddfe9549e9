"""The game on a desktop with a window manager (openbox), as players have one: the
window names its class, process, machine and title; Alt+Enter and F11 put that same
window into the desktop's full-screen state at the screen's size and back at the
settings' size from the title, the credits, a round and the download screen, and no
screen moves on by the switch; the players' blow keys start a game on the title and Esc
on the credits goes back; keys the game gives no meaning to pass in stride; the
close button ends it. Bare Xvfb, where the library's own full screen stands in, is
test_commands' and test_window's."""

import glob
import os
import shutil
import subprocess
import sys
import time

from harness import SOURCE_DIR, Failure, Game, WindowManager, check, run, wait_for
from reliability_flow import (GREEN, in_round, into_round, is_credits, is_title,
                              press_on_to_title, press_until, wait_walked_in, WALK_IN_X)

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "servers"))
from media_server import MediaServer  # noqa: E402

CLOSE_REQUEST = os.environ.get("PLUFFET_CLOSE_REQUEST", "")
DESKTOP = (1024, 768)  # the harness's Xvfb screen
WINDOW = (640, 400)  # the harness's settings
FULL_STATE = "_NET_WM_STATE_FULLSCREEN"
STRAY_KEYS = ["F1", "F12", "Tab", "Insert", "Home", "Prior", "space", "x", "KP_Enter",
              "Alt_L", "Shift_L", "Menu", "Super_L", "Return"]


def xprop(game, *names):
    return subprocess.run(["xprop", "-id", game.window] + list(names), env=game.xenv(),
                          capture_output=True, text=True, timeout=10).stdout


def size_of(game):
    out = subprocess.run(["xwininfo", "-id", game.window], env=game.xenv(),
                         capture_output=True, text=True, timeout=10).stdout
    found = {}
    for row in out.splitlines():
        key, _, value = row.strip().partition(":")
        if key in ("Width", "Height"):
            found[key] = int(value)
    return found.get("Width"), found.get("Height")


def managed_windows(game):
    """The windows the window manager lists, as (id, class) pairs."""
    out = subprocess.run(["wmctrl", "-lx"], env=game.xenv(), capture_output=True, text=True,
                         timeout=10).stdout
    return [(int(f[0], 16), f[2]) for f in (line.split() for line in out.splitlines())]


def check_own_window(game, first_id):
    """One managed window, the game's first one, of class Pluffet."""
    listed = managed_windows(game)
    check(listed == [(first_id, "pluffet.Pluffet")],
          "the window manager lists %s, not the game's window %#x" % (listed, first_id))


def full_screen(game):
    return FULL_STATE in xprop(game, "_NET_WM_STATE") and size_of(game) == DESKTOP


def windowed(game):
    return FULL_STATE not in xprop(game, "_NET_WM_STATE") and size_of(game) == WINDOW


def switch(game, keys, to_full, showing, what):
    """Presses the switch's keys and waits for the state and the screen's picture; the
    picture is read as drawn on a screen of the new size. Then the screen must stay."""
    first_id = int(game.window)
    game.press(*keys)
    wait_for(lambda: full_screen(game) if to_full else windowed(game), 10,
             "%s %s" % (what, "in full screen" if to_full else "back in the window"))
    game.gfx["width"], game.gfx["height"] = DESKTOP if to_full else WINDOW
    game.wait_screen(showing, 10, what + " after " + "+".join(keys))
    check_own_window(game, first_id)
    time.sleep(0.8)  # a key leaking from the switch would have moved the screen on by now
    check(showing(game.screenshot()), "%s moved on after %s (window %sx%s, state %r)"
          % ((what, "+".join(keys)) + size_of(game)
             + (xprop(game, "_NET_WM_STATE").strip(),)))


def test_screens_under_a_window_manager():
    with Game(wm=True, name="desktop") as game:
        first_id = int(game.window)
        expected = ['WM_CLASS(STRING) = "pluffet", "Pluffet"',
                    "_NET_WM_PID(CARDINAL) = %d" % game.proc.pid,
                    'WM_CLIENT_MACHINE(STRING) = "%s"' % os.uname().nodename,
                    '_NET_WM_NAME(UTF8_STRING) = "Pluffet"']
        props = lambda: xprop(game, "WM_CLASS", "_NET_WM_PID", "WM_CLIENT_MACHINE",
                              "_NET_WM_NAME")
        # Written once the display is open, a moment after the window has its name.
        wait_for(lambda: all(line in props() for line in expected), 10,
                 "the window's class, process, machine and title: %s" % props())
        check_own_window(game, first_id)

        press_on_to_title(game, "the title screen")
        switch(game, ["alt+Return"], True, is_title(game), "the title")
        switch(game, ["F11"], False, is_title(game), "the title")
        switch(game, ["F11"], True, is_title(game), "the title")
        switch(game, ["alt+Return"], False, is_title(game), "the title")

        # Each player's blow key starts a game (Right Shift, Left Ctrl: modifiers, which
        # never reach the key buffer); Esc on the credits goes back to the title.
        game.press("Shift_R")
        game.wait_screen(is_credits(game), 10, "the credits after player one's blow key")
        game.press("Escape")
        game.wait_screen(is_title(game), 10, "the title after Esc on the credits")
        game.press("Control_L")
        game.wait_screen(is_credits(game), 10, "the credits after player two's blow key")
        switch(game, ["F11"], True, is_credits(game), "the credits")
        switch(game, ["alt+Return"], False, is_credits(game), "the credits")

        check(into_round(game, "1") is not None, "the game ended before the round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        in_play = lambda shot: in_round(game, shot)
        switch(game, ["alt+Return"], True, in_play, "the round")
        # Keys the game gives no meaning to, in full screen under the manager.
        for k in STRAY_KEYS:
            game.press(k, hold=0.06)
        switch(game, ["F11"], False, in_play, "the round")
        check("cannot switch" not in game.read_stderr(), "a switch failed: %s"
              % game.read_stderr())

        out = subprocess.run([CLOSE_REQUEST, game.window], env=game.xenv(),
                             capture_output=True, timeout=10)
        check(out.returncode == 0, "close_request failed: %s" % out.stderr.decode())
        rc = game.wait_exit(15)
        check(rc == 0, "exit code %s after the close request" % rc)


def test_download_screen_under_a_window_manager():
    game = Game(wm=True, name="desktop-download")
    root = os.path.join(game.root, "server")
    os.makedirs(os.path.join(root, "media"))
    slow = "media/theme.ogg"
    shutil.copy(game.path(slow), os.path.join(root, slow))
    os.remove(game.path(slow))
    with open(os.path.join(root, slow), "ab") as f:
        f.write(b"\0" * 600000)  # half a minute at the server's rate
    server = MediaServer(root, mode="slow", rate=20000)
    server.start_thread()
    try:
        game.use_media_server(server.port)
        with game:
            parts = game.path(slow) + ".part-??????"
            started = lambda: any(os.path.getsize(p) > 0 for p in glob.glob(parts))
            try:
                wait_for(started, 30, "the download to start")
            except Failure as e:
                raise Failure("%s; server: %s; game alive %s, stderr: %s"
                              % (e, list(server.events), game.alive(), game.read_stderr()))
            first_id = int(game.window)
            # The switch takes no key from the transfer: it goes on, as it would in a window.
            for keys, to_full in ((["F11"], True), (["alt+Return"], False)):
                # The window that has just got the focus takes a press within moments of
                # it for the echo of a switch: pressed again until it takes; a switch
                # that took shows long before `patience` is out, so it is not undone.
                press_until(game, keys, lambda: full_screen(game) if to_full else windowed(game),
                            10, "the download screen %s" % ("in full screen" if to_full
                                                            else "back"), patience=4)
                check_own_window(game, first_id)
                # A press right after a switch is taken for its echo; a player's next
                # one comes later.
                time.sleep(0.6)
            before = sum(os.path.getsize(p) for p in glob.glob(parts))
            wait_for(lambda: sum(os.path.getsize(p) for p in glob.glob(parts)) > before, 10,
                     "the download to go on after the switches")
            out = subprocess.run([CLOSE_REQUEST, game.window], env=game.xenv(),
                                 capture_output=True, timeout=10)
            check(out.returncode == 0, "close_request failed: %s" % out.stderr.decode())
            check(game.wait_exit(15) == 0, "exit code %s after the close request"
                  % game.proc.returncode)
    finally:
        server.stop()


def test_window_manager_started_after_the_game():
    """A desktop shell restarted or a manager replaced: the switch asks the display as it
    is at each press, so full screen under the new manager comes back to the window."""
    with Game(name="desktop-late") as game:
        press_on_to_title(game, "the title screen")
        game.manager = WindowManager(game.xvfb.display, game.home)
        game.wm = True  # screenshots of the game's window, now inside the manager's frame
        wait_for(lambda: any(w == int(game.window) for w, _ in managed_windows(game)), 10,
                 "the late manager to take the game's window")
        switch(game, ["F11"], True, is_title(game), "the title")
        switch(game, ["F11"], False, is_title(game), "the title")
        switch(game, ["alt+Return"], True, is_title(game), "the title")
        switch(game, ["alt+Return"], False, is_title(game), "the title")
        check("cannot switch" not in game.read_stderr(), "a switch failed: %s"
              % game.read_stderr())
        out = subprocess.run([CLOSE_REQUEST, game.window], env=game.xenv(),
                             capture_output=True, timeout=10)
        check(out.returncode == 0, "close_request failed: %s" % out.stderr.decode())
        check(game.wait_exit(15) == 0, "exit code %s after the close request"
              % game.proc.returncode)


if __name__ == "__main__":
    run([test_screens_under_a_window_manager, test_window_manager_started_after_the_game, test_download_screen_under_a_window_manager])

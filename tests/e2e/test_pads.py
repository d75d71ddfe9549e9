"""Gamepads and remapped keys in the real game: two pads through the library's own Linux
joystick driver (fed by a preloaded stand-in for the kernel's devices), and a
settings.ini that gives player one other walking keys."""

import os
import struct
import time

from harness import Failure, Game, check, run, wait_for
from reliability_flow import (CYAN, GREEN, body_box, in_round, into_round, leave_round,
                              pixels_of, quit_from_front, title_showing)

FAKE_JOYSTICK = os.environ.get("PLUFFET_FAKE_JOYSTICK", "")
BUBBLE_RIM = (100, 190, 240)
DARK_BLUE = (17, 0, 153)  # the credits screen's rules

# struct js_event of linux/joystick.h: time (ms), value, type, number.
JS_EVENT_BUTTON, JS_EVENT_AXIS = 0x01, 0x02
AXIS_FULL = 32767
# The walk strip's frames differ a little in outline: a character standing still may
# show its box this many pixels to either side.
STEP_SLACK = 3


class Pad:
    """The test's end of one pad's named pipe: writes the kernel's event records."""

    def __init__(self, path):
        self.path = path
        self.fd = None

    def connect(self, timeout=20):
        # Opening for writing without blocking works once the game has the pipe open.
        def opened():
            try:
                return os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return None
        self.fd = wait_for(opened, timeout, "the game to open %s" % self.path, interval=0.05)

    def event(self, kind, number, value):
        ms = int(time.monotonic() * 1000) & 0xFFFFFFFF
        os.write(self.fd, struct.pack("<IhBB", ms, value, kind, number))

    def axis(self, number, value):
        self.event(JS_EVENT_AXIS, number, value)

    def press(self, button, hold=0.15):
        self.event(JS_EVENT_BUTTON, button, 1)
        time.sleep(hold)
        self.event(JS_EVENT_BUTTON, button, 0)

    def unplug(self):
        """The device goes away: its file disappears and nothing more comes from it."""
        os.unlink(self.path)
        os.close(self.fd)


def pad_game(name):
    game = Game(name=name, sound="none", env=pad_env())
    pads_dir = os.path.join(game.root, "pads")
    os.makedirs(pads_dir)
    pads = []
    for n in range(2):
        os.mkfifo(os.path.join(pads_dir, "js%d" % n))
        pads.append(Pad(os.path.join(pads_dir, "js%d" % n)))
    game.extra_env["PLUFFET_FAKE_PADS"] = pads_dir
    return game, pads


def pad_env():
    check(os.path.exists(FAKE_JOYSTICK), "no fake joystick library at %r" % FAKE_JOYSTICK)
    env = {"LD_PRELOAD": FAKE_JOYSTICK}
    if os.environ.get("ASAN_OPTIONS"):
        # The sanitizer runtime wants to be the first library loaded; the stand-in is.
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    return env


def is_credits(game, shot):
    return all(game.logical_pixel(shot, x, y) == DARK_BLUE for x in (24, 160, 296)
               for y in (19, 22, 123, 126))


def press_until(game, pad, button, predicate, what, timeout=40):
    """Presses a pad button, waits for the screen to change, until predicate holds."""
    def step():
        check(game.alive(), "the game ended (exit %s)" % game.proc.returncode)
        shot = game.screenshot()
        if predicate(game, shot):
            return shot
        pad.press(button)
        before = shot.data
        try:
            wait_for(lambda: game.screenshot().data != before, 3, "the screen to change")
        except Failure:
            pass  # pressed before the screen waited: press again
        return None
    return wait_for(step, timeout, what, interval=0.1)


def wait_standing(game, colour, what, on_floor=True):
    """The character's box, once two looks a moment apart agree (the walk-in or a jump
    is over); on_floor also asks for the feet on the floor row."""
    def still():
        a = body_box(game, colour)
        time.sleep(0.25)
        b = body_box(game, colour)
        steady = a and b and all(abs(p - q) <= STEP_SLACK for p, q in zip(a, b))
        return a if steady and (a[3] >= 185 or not on_floor) else None
    return wait_for(still, 20, what, interval=0.1)


def highest_feet(game, colour, seconds):
    """The smallest bottom row of the character's box seen during a few seconds."""
    best = 200
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pts = pixels_of(game, game.screenshot(), colour)
        if pts:
            best = min(best, max(p[1] for p in pts))
    return best


def test_two_pads_through_the_front_end_and_rounds():
    game, (pad0, pad1) = pad_game("pads")
    with game:
        pad0.connect()
        pad1.connect()
        # Any button of a pad ends each splash picture and starts a game on the title.
        wait_for(lambda: any(game.screenshot().data), 20, "the first splash picture")
        press_until(game, pad0, 0, title_showing, "the title screen after pad presses")
        pad1.press(3)
        shot = game.wait_screen(lambda s: is_credits(game, s), 20, "the credits screen")
        game.save_screenshot(shot, "pads-credits")
        # The second pad's button asks for a two-player game.
        pad1.press(5)
        game.wait_screen(lambda s: in_round(game, s), 30, "the two-player round")
        one = wait_standing(game, GREEN, "player one after the walk-in")
        two = wait_standing(game, CYAN, "player two after the walk-in")

        # Player one walks right on the first pad's stick, then jumps with button 1.
        pad0.axis(0, AXIS_FULL)
        time.sleep(1.0)
        pad0.axis(0, 0)
        walked = body_box(game, GREEN)
        check(walked[0] >= one[0] + 10, "player one did not walk right: %s -> %s" % (one, walked))
        pad0.press(1)
        feet = highest_feet(game, GREEN, 1.5)
        check(feet <= 170, "player one did not jump (feet at %d)" % feet)
        check(abs(body_box(game, CYAN)[0] - two[0]) <= STEP_SLACK,
              "player two moved with the first pad")

        # Player one turns to face left (a short push of the first pad's stick), so a
        # bubble of its own could only fly away from player two. A bubble shot by player
        # two flies left from x 224 for 68 pixels and never reaches player one.
        pad0.axis(0, -AXIS_FULL)
        time.sleep(0.3)
        pad0.axis(0, 0)
        one_now = wait_standing(game, GREEN, "player one after turning left", on_floor=False)

        # Player two blows a bubble with the second pad's button 0: it shows on its side.
        pad1.press(0)
        shot = game.wait_screen(lambda s: pixels_of(game, s, BUBBLE_RIM), 5, "a blown bubble")
        game.save_screenshot(shot, "pads-round")
        rim = pixels_of(game, shot, BUBBLE_RIM)
        limit = one_now[2] + 12  # the most a left-facing bubble of player one's shows
        check(min(x for x, _ in rim) > limit,
              "the bubble is not player two's: rim from x %d, player one's side ends at %d"
              % (min(x for x, _ in rim), limit))

        # Esc stays the keyboard's. Back on the title, the second pad starts a game and
        # the first pad's button on the credits asks for one player.
        leave_round(game)
        game.wait_screen(lambda s: title_showing(game, s), 20, "the title after the round")
        pad1.press(2)
        game.wait_screen(lambda s: is_credits(game, s), 20, "the credits screen again")
        time.sleep(0.5)
        check(is_credits(game, game.screenshot()), "the title's pad press also chose players")
        pad0.press(0)
        game.wait_screen(lambda s: in_round(game, s), 30, "the one-player round")
        one = wait_standing(game, GREEN, "player one in the one-player round")
        check(not pixels_of(game, game.screenshot(), CYAN), "player two shows in a one-player game")

        # Unplugged while its stick is held, the pad reads as released: player one stops.
        pad0.axis(0, AXIS_FULL)
        wait_for(lambda: body_box(game, GREEN)[0] >= one[0] + 6, 5, "player one walking right")
        pad0.unplug()
        time.sleep(0.2)
        stopped = body_box(game, GREEN)
        time.sleep(0.6)
        check(abs(body_box(game, GREEN)[0] - stopped[0]) <= STEP_SLACK,
              "player one walks on after the pad was unplugged: %s -> %s"
              % (stopped, body_box(game, GREEN)))
        # The keyboard still plays.
        game.hold(["Left"], 0.6)
        check(body_box(game, GREEN)[0] <= stopped[0] - 10, "the keys do not walk after the unplug")
        leave_round(game)
        quit_from_front(game)


def test_settings_remap_player_one_walk_and_refuse_a_bad_name():
    keys = "[keys]\np1_left = j\np1_right = L\np2_left = NOSUCHKEY\n"
    with Game(name="remap", sound="none", settings_extra=keys) as game:
        shot = into_round(game, "2")
        check(shot is not None, "the game ended before the round: %s" % game.read_stderr())
        one = wait_standing(game, GREEN, "player one after the walk-in")
        two = wait_standing(game, CYAN, "player two after the walk-in")

        game.hold(["l"], 0.8)
        walked = body_box(game, GREEN)
        check(walked[0] >= one[0] + 10, "L did not walk player one right: %s -> %s" % (one, walked))
        # The arrows are player one's no more.
        game.hold(["Right"], 0.6)
        game.hold(["Left"], 0.6)
        after = body_box(game, GREEN)
        check(abs(after[0] - walked[0]) <= STEP_SLACK, "an arrow key still walks player one: %s -> %s"
              % (walked, after))
        game.hold(["j"], 0.6)
        check(body_box(game, GREEN)[0] <= walked[0] - 10, "J did not walk player one left")
        # The bad name left player two's default A working, and was reported.
        game.hold(["a"], 0.6)
        check(body_box(game, CYAN)[0] <= two[0] - 10, "A no longer walks player two")
        # That line is all: a machine without pads says nothing about them.
        lines = game.read_stderr().splitlines()
        check(len(lines) == 1 and "[keys]" in lines[0] and "p2_left" in lines[0]
              and "NOSUCHKEY" in lines[0]
              and lines[0].startswith(os.path.realpath(game.path("settings.ini")) + ": "),
              "stderr is not the one line on the bad entry, naming the file: %r" % lines)
        leave_round(game)
        quit_from_front(game)


if __name__ == "__main__":
    run([test_two_pads_through_the_front_end_and_rounds,
         test_settings_remap_player_one_walk_and_refuse_a_bad_name])

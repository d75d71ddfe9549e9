"""Gamepads and remapped keys in the real game: two pads through the library's own Linux
joystick driver (fed by a preloaded stand-in for the kernel's devices), and a
settings.ini that gives player one other walking keys."""

import os
import struct
import time

from harness import Failure, Game, check, run, wait_for
from reliability_flow import (CYAN, GREEN, body_box, in_round, into_round, keep_shot,
                              leave_round, moved_by, pixels_of, quit_from_front, title_showing,
                              watch_boxes)

FAKE_JOYSTICK = os.environ.get("PLUFFET_FAKE_JOYSTICK", "")
BUBBLE_RIM = (100, 190, 240)
DARK_BLUE = (17, 0, 153)  # the credits screen's rules

# struct js_event of linux/joystick.h: time (ms), value, type, number.
JS_EVENT_BUTTON, JS_EVENT_AXIS = 0x01, 0x02
AXIS_FULL = 32767
# The walk strip's frames differ a little in outline: a character standing still may
# show its box this many pixels to either side.
STEP_SLACK = 3
# The inside of the level's side walls.
LEFT_WALL_X, RIGHT_WALL_X = 16, 239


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

    def hold_until(self, kind, number, value, done):
        """Holds a button or a stick until done() gives something; gives that."""
        self.event(kind, number, value)
        try:
            return done()
        finally:
            self.event(kind, number, 0)

    def unplug(self):
        """The device goes away: its file disappears and nothing more comes from it."""
        os.unlink(self.path)
        os.close(self.fd)


def pad_game(name):
    # The first pad is found where the kernel puts pads (the stand-in answers for
    # /dev/input/js0 with pads/js0); the second is named by a [joystick] entry, at a
    # path no /dev/input name leads to. The game watches each for unplugging by the path
    # it was opened from.
    game = Game(name=name, sound="none", env=pad_env())
    pads_dir = os.path.join(game.root, "pads")
    os.makedirs(pads_dir)
    pads = [Pad(os.path.join(pads_dir, "js0")), Pad(os.path.join(pads_dir, "second-pad"))]
    for pad in pads:
        os.mkfifo(pad.path)
    game.extra_env["PLUFFET_FAKE_PADS"] = pads_dir
    with open(game.path("settings.ini"), "a") as f:
        f.write("\n[joystick]\njoystick_device_1 = %s\n" % pads[1].path)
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
    seen = []

    def still():
        a = body_box(game, colour)
        time.sleep(0.25)
        b = body_box(game, colour)
        seen[:] = [a, b]
        steady = a and b and all(abs(p - q) <= STEP_SLACK for p, q in zip(a, b))
        return a if steady and (a[3] >= 185 or not on_floor) else None
    try:
        return wait_for(still, 20, what, interval=0.1)
    except Failure as e:
        raise Failure("%s; last boxes seen %s; screenshot %s" % (e, seen, keep_shot(game, what)))


def stops_after_unplug(game, pad, colour, start, dx, what):
    """The pad's stick is held until its character walks, then the pad is unplugged:
    the character must stop soon (not at the wall it was walking to) and stay."""
    pad.event(JS_EVENT_AXIS, 0, AXIS_FULL if dx > 0 else -AXIS_FULL)
    watch_boxes(game, [colour], moved_by(start, dx), 10, what + " walking on the pad")
    pad.unplug()
    stopped = wait_standing(game, colour, what + " standing after the unplug", on_floor=False)
    check(LEFT_WALL_X + 4 < stopped[0] and stopped[2] < RIGHT_WALL_X - 4,
          "%s walked on to a wall after the pad was unplugged: %s" % (what, stopped))
    time.sleep(0.6)
    now = body_box(game, colour)
    check(now and abs(now[0] - stopped[0]) <= STEP_SLACK,
          "%s walks on after the pad was unplugged: %s -> %s" % (what, stopped, now))
    return stopped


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
        pad0.hold_until(JS_EVENT_AXIS, 0, AXIS_FULL, lambda: watch_boxes(
            game, [GREEN], moved_by(one, 10), 10, "player one walking right on the first pad"))
        pad0.hold_until(JS_EVENT_BUTTON, 1, 1, lambda: watch_boxes(
            game, [GREEN], lambda b: b[0] and b[0][3] <= 170, 10,
            "player one jumping on the first pad's button"))
        check(abs(body_box(game, CYAN)[0] - two[0]) <= STEP_SLACK,
              "player two moved with the first pad")

        # Player one turns to face left (a short push of the first pad's stick), so a
        # bubble of its own could only fly away from player two. A bubble shot by player
        # two flies left from x 224 for 68 pixels and never reaches player one.
        landed = wait_standing(game, GREEN, "player one after the jump", on_floor=False)
        pad0.hold_until(JS_EVENT_AXIS, 0, -AXIS_FULL, lambda: watch_boxes(
            game, [GREEN], moved_by(landed, -4), 10, "player one turning left"))
        one_now = wait_standing(game, GREEN, "player one after turning left", on_floor=False)

        # Player two blows a bubble with the second pad's button 0: it shows on its side.
        shot = pad1.hold_until(JS_EVENT_BUTTON, 0, 1, lambda: game.wait_screen(
            lambda s: pixels_of(game, s, BUBBLE_RIM), 10, "a blown bubble"))
        game.save_screenshot(shot, "pads-round")
        rim = pixels_of(game, shot, BUBBLE_RIM)
        limit = one_now[2] + 12  # the most a left-facing bubble of player one's shows
        check(min(x for x, _ in rim) > limit,
              "the bubble is not player two's: rim from x %d, player one's side ends at %d"
              % (min(x for x, _ in rim), limit))

        # The second pad, named in the settings, is unplugged while player two walks left
        # on it: player two stops.
        two_now = wait_standing(game, CYAN, "player two before walking left")
        stops_after_unplug(game, pad1, CYAN, two_now, -6, "player two")

        # Esc stays the keyboard's. Back on the title, the first pad starts a game, and
        # its press on the title is not also the credits' choice.
        leave_round(game)
        game.wait_screen(lambda s: title_showing(game, s), 20, "the title after the round")
        press_until(game, pad0, 2, is_credits, "the credits screen again")
        time.sleep(0.5)
        check(is_credits(game, game.screenshot()), "the title's pad press also chose players")
        # The first pad's button on the credits asks for one player.
        pad0.press(0)
        game.wait_screen(lambda s: in_round(game, s), 30, "the one-player round")
        one = wait_standing(game, GREEN, "player one in the one-player round")
        check(not pixels_of(game, game.screenshot(), CYAN), "player two shows in a one-player game")

        # The first pad, found where the kernel puts pads, is unplugged while its stick is
        # held: player one stops. The keyboard still plays. The walk right on the pad goes
        # far enough from the left wall (6 pixels from the walk-in's end would leave the
        # walk left on the keys at most 10, all of it up to the wall).
        stopped = stops_after_unplug(game, pad0, GREEN, one, 16, "player one")
        watch_boxes(game, [GREEN], moved_by(stopped, -10), 10, "player one walking left on the keys",
                    keys=["Left"])
        leave_round(game)
        quit_from_front(game)


def test_settings_remap_player_one_walk_and_refuse_a_bad_name():
    keys = "[keys]\np1_left = j\np1_right = L\np2_left = NOSUCHKEY\n"
    with Game(name="remap", sound="none", settings_extra=keys) as game:
        shot = into_round(game, "2")
        check(shot is not None, "the game ended before the round: %s" % game.read_stderr())
        one = wait_standing(game, GREEN, "player one after the walk-in")
        two = wait_standing(game, CYAN, "player two after the walk-in")

        watch_boxes(game, [GREEN], moved_by(one, 10), 10, "L walking player one right", keys=["l"])
        walked = wait_standing(game, GREEN, "player one after walking right")
        # The arrows are player one's no more.
        game.hold(["Right"], 0.6)
        game.hold(["Left"], 0.6)
        after = body_box(game, GREEN)
        check(abs(after[0] - walked[0]) <= STEP_SLACK, "an arrow key still walks player one: %s -> %s"
              % (walked, after))
        watch_boxes(game, [GREEN], moved_by(after, -10), 10, "J walking player one left",
                    keys=["j"])
        # The bad name left player two's default A working, and was reported.
        watch_boxes(game, [CYAN], moved_by(two, -10), 10, "A walking player two left", keys=["a"])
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

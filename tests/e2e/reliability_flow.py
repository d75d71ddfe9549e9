"""Driving the whole game from the outside, shared by every end-to-end test that goes
past the start-up: what each screen looks like, through the front end into a round,
the players' keys in play, out with Esc, and out of the program. Every step that sends
a key waits for its effect by polling and sends it again while nothing came of it, so
a key the loaded machine was slow to pass on is not the end of the test."""

import os
import re
import subprocess
import tempfile
import time

from harness import Failure, check, parse_ppm, wait_for

# Each run's scratch directory goes under the build directory rather than /tmp, which
# other programs on a shared machine may sweep while a long run is under way. The
# screenshots of failed waits are kept beside it, as the scratch is removed.
KEPT_SHOTS = os.path.join(tempfile.gettempdir(), "pluffet-e2e-failures")
if os.environ.get("PLUFFET_RUN_DIR"):
    tempfile.tempdir = os.path.join(os.path.dirname(os.environ["PLUFFET_RUN_DIR"]), "e2e-scratch")
    os.makedirs(tempfile.tempdir, exist_ok=True)
    KEPT_SHOTS = os.path.join(os.path.dirname(os.environ["PLUFFET_RUN_DIR"]), "e2e-failures")

RULE_RED = (153, 0, 0)  # the side panel's rule, shown only during a round
GREEN = (68, 204, 68)  # player one's body
CYAN = (0, 255, 204)  # player two's body
YELLOW = (255, 255, 0)
DARK_RED = (153, 0, 0)
DARK_BLUE = (17, 0, 153)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
BUBBLE_RIM = (100, 190, 240)  # the ring of a blown bubble
FIELD_W, FIELD_H = 256, 200
WALK_IN_X = (34, 224)  # where the walk-in leaves each character, feet on FLOOR_Y
FLOOR_Y = 191


def in_round(game, shot):
    return game.logical_pixel(shot, 300, 19) == RULE_RED


def pixels_of(game, shot, colour, x0=0, y0=0, x1=FIELD_W, y1=FIELD_H, step=1):
    """Logical pixels of one colour inside a box (the play-field by default)."""
    return [(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)
            if game.logical_pixel(shot, x, y) == colour]


def box_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


# --- what each screen shows --------------------------------------------------------

def picture(game, name):
    """The top-left 320x200 of a media picture, as the game shows it."""
    raw = subprocess.run(["pcxtoppm", game.path("media/" + name)], capture_output=True,
                         check=True).stdout
    return parse_ppm(raw)


def shows_picture(game, pic):
    points = [(x, y) for x in range(5, 320, 37) for y in range(3, 200, 23)]
    return lambda shot: all(game.logical_pixel(shot, x, y) == pic.pixel(x, y) for x, y in points)


def band_has(game, shot, y0, colour, x0=0, x1=320):
    """Some pixel of the 8-row text band from y0, between x0 and x1, has the colour."""
    return any(game.logical_pixel(shot, x, y) == colour
               for y in range(y0, y0 + 8) for x in range(x0, x1))


def is_title(game):
    return lambda shot: (band_has(game, shot, 56, GREEN) and band_has(game, shot, 76, YELLOW)
                         and band_has(game, shot, 120, DARK_RED)
                         and band_has(game, shot, 184, WHITE))


def is_credits(game):
    def test(shot):
        rules = all(game.logical_pixel(shot, x, y) == DARK_BLUE
                    for x in (24, 160, 296) for y in (19, 22, 123, 126))
        # Just beyond the rules' ends, where no star can fall.
        ends = all(game.logical_pixel(shot, x, 19) == BLACK for x in (23, 297))
        return (rules and ends and band_has(game, shot, 0, YELLOW, 96, 224)
                and band_has(game, shot, 56, GREEN, 160, 176)
                and band_has(game, shot, 80, CYAN, 160, 176)
                and band_has(game, shot, 192, CYAN, 232, 312))
    return test


def is_story(game):
    def test(shot):
        # The first and last story lines, no credits rule (x 24 never holds a star),
        # and both bubbles around their characters.
        return (band_has(game, shot, 0, YELLOW, 40, 272) and band_has(game, shot, 48, YELLOW, 104, 216)
                and game.logical_pixel(shot, 24, 19) == BLACK
                and any(game.logical_pixel(shot, x, 100) != BLACK for x in range(84, 124))
                and any(game.logical_pixel(shot, x, 100) != BLACK for x in range(196, 236)))
    return test


def is_black(game):
    return lambda shot: all(game.logical_pixel(shot, x, y) == BLACK
                            for x in range(0, 320, 8) for y in range(0, 200, 8))


def round_banner_showing(game, shot):
    """The white "round 1" and "ready" lines in the middle of the field, shown in the
    first second and a half of play."""
    return len(pixels_of(game, shot, WHITE, 96, 80, 168, 98)) >= 8


def settings_text(gfx=None, sound="none", extra=""):
    """A settings.ini as the harness writes it, with the given gfx keys verbatim."""
    from harness import DEFAULT_GFX, SOUND_SECTIONS
    keys = dict(DEFAULT_GFX) if gfx is None else gfx
    lines = ["[gfx]"] + ["%s = %s" % kv for kv in keys.items()]
    lines += ["", "[sound]"] + ["%s = %s" % kv for kv in SOUND_SECTIONS[sound].items()]
    lines += ["", "[curl]", "host = 127.0.0.1:9", ""]
    return "\n".join(lines) + "\n" + extra


def exited(game):
    return game.proc.poll() is not None


def into_round(game, digit, timeout=60, skip_story=True):
    """Splash images, title and credits all take the digit key; the story then runs by
    itself, or is skipped with Space (which the title takes for going on and the
    credits ignore). Presses them until the round shows. Returns the first screenshot
    of the round, or None when the program ended first."""
    def pressed_into_round():
        if exited(game):
            return "exited"
        try:
            shot = window_shot(game)
        except subprocess.CalledProcessError:
            # The X server resets when its last client leaves, under xwd's feet; the
            # game's process ends a moment after it let go of the display.
            try:
                game.proc.wait(3)
            except subprocess.TimeoutExpired:
                raise Failure("no screenshot while the game runs")
            return "exited"
        if in_round(game, shot):
            return shot
        game.press(digit)
        if skip_story:
            game.press("space")
        return None
    got = wait_for(pressed_into_round, timeout, "the round after the front end", interval=0.2)
    return None if got == "exited" else got


def press_until(game, keys, done, timeout, what, hold=0.15, patience=1.5, press=None):
    """Presses keys together and polls done() for `patience` seconds; presses again
    while nothing came of it, until `timeout`. Returns what done() gave. `press`, if
    given, presses instead of the keys (a pad's button, say)."""
    deadline = time.monotonic() + timeout
    while True:
        check(not exited(game), "the game ended (exit %s) waiting for %s"
              % (game.proc.returncode, what))
        if press:
            press()
        else:
            game.press(*keys, hold=hold)
        try:
            return wait_for(done, min(patience, max(0.1, deadline - time.monotonic())), what)
        except Failure:
            if time.monotonic() > deadline:
                raise Failure("timed out after %.1fs pressing %s for %s" % (timeout, keys, what))


def press_on_to_title(game, what, timeout=30):
    """Presses Return past the splash pictures until the title shows; never on the
    title itself, where Return would start a game."""
    def title_reached():
        if is_title(game)(game.screenshot()):
            return True
        game.press("Return")
        return False
    wait_for(title_reached, timeout, what, interval=0.7)


def hold_until(game, keys, done, timeout, what):
    """Holds keys down while polling done(); releases them however it ends."""
    game.keydown(*keys)
    try:
        def alive_and_done():
            check(not exited(game), "the game ended (exit %s) waiting for %s"
                  % (game.proc.returncode, what))
            return done()
        return wait_for(alive_and_done, timeout, what)
    finally:
        game.keyup(*keys)


def leave_round(game, timeout=20):
    """Holds Esc until the round is gone: the round reads Esc only once its walk-in is
    over, and the title screen clears the key buffer, so the held key neither misses
    the round nor ends the title."""
    hold_until(game, ["Escape"], lambda: not in_round(game, window_shot(game)), timeout,
               "the title after Esc in the round")


def quit_from_front(game, timeout=20):
    """Esc on the splash images moves on and Esc on the title ends the program."""
    def gone():
        if exited(game):
            return True
        game.press("Escape")
        return exited(game)
    wait_for(gone, timeout, "the program to end after Esc on the title", interval=0.15)
    rc = game.wait_exit(10)
    check(rc == 0, "exit code %s, stderr: %s" % (rc, game.read_stderr()[-2000:]))


def message_of(game):
    """What allegro_message wrote (stdout or stderr, by how the library got it out)."""
    return game.read_stdout() + game.read_stderr()


def wait_window_or_exit(game, timeout=30):
    def either():
        if exited(game):
            return "exited"
        return game.find_window()
    got = wait_for(either, timeout, "the window or the end of the program")
    if got != "exited":
        game.window = got
    return got


def rss_kib(pid):
    """Resident set size of a process in KiB, from /proc."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for %d" % pid)


def sleep_alive(game, seconds):
    """Sleeps, failing as soon as the game has ended."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        check(not exited(game), "the game ended (exit %s)" % game.proc.returncode)
        time.sleep(min(0.5, max(0.0, end - time.monotonic())))


class WindowShot:
    """A quick capture of the game's window alone (xwd, read in place), for events that
    last only a fraction of a second. pixel() takes window coordinates, which are the
    screen's with the window at 0, 0, so game.logical_pixel works on it."""

    def __init__(self, raw):
        import struct
        head = struct.unpack(">25I", raw[:100])
        header_size, self.width, self.height = head[0], head[4], head[5]
        byte_order, bpp, self.stride = head[7], head[11], head[12]
        check(bpp == 32, "window capture of %d bits per pixel" % bpp)
        self.masks = head[14:17]
        self.order = "little" if byte_order == 0 else "big"
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]
        self.data = raw
        self.base = header_size + head[19] * 12

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)
        at = self.base + y * self.stride + x * 4
        p = int.from_bytes(self.data[at:at + 4], self.order)
        return tuple((p & m) >> s for m, s in zip(self.masks, self.shifts))


def window_shot(game):
    """The game's window alone: a few times cheaper than a screenshot of the whole
    screen, which matters to the loops that poll several times a second. A window not
    yet shown cannot be captured on its own (the X server answers BadMatch): the whole
    screen is taken then."""
    out = subprocess.run(["xwd", "-id", game.window, "-silent"], env=game.xenv(),
                         capture_output=True, timeout=10)
    if out.returncode == 0:
        return WindowShot(out.stdout)
    return game.screenshot()


BANNER_FACE = (255, 230, 40)  # the hurry-up banner's yellow
BANNER_SHADOW = (220, 20, 40)  # and its red


def banner_rows(game, shot):
    """Logical rows in which the hurry-up banner's colours show, over the banner's
    columns in the middle of the play-field."""
    rows = []
    for y in range(0, FIELD_H, 1):
        for x in range(96, 160, 3):
            if game.logical_pixel(shot, x, y) in (BANNER_FACE, BANNER_SHADOW):
                rows.append(y)
                break
    return rows


def watch_hurry_up(game, timeout):
    """Polls quick captures until the banner shows and then is gone again; returns
    (the rows it was first seen in, when it showed, when it was gone)."""
    import time as _time
    deadline = _time.monotonic() + timeout
    seen = None
    shown_at = None
    while _time.monotonic() < deadline:
        check(not exited(game), "the game ended (exit %s)" % game.proc.returncode)
        rows = banner_rows(game, window_shot(game))
        if rows and seen is None:
            seen, shown_at = rows, _time.monotonic()
        elif not rows and seen is not None:
            return seen, shown_at, _time.monotonic()
    raise Failure("the hurry-up banner %s within %ds" %
                  ("did not go" if seen else "did not show", timeout))


def body_box(game, colour, shot=None):
    """Bounding box (x0, y0, x1, y1) of a character's body colour in the play-field."""
    pts = pixels_of(game, shot or window_shot(game), colour, step=2)
    return box_of(pts) if pts else None


def character_box(game, colour, timeout=10):
    """The body's bounding box, polled until the character shows."""
    return wait_for(lambda: body_box(game, colour), timeout, "the character %s" % (colour,))


def wait_walked_in(game, colour, target_x, timeout=20):
    """Polls until the character stands where the walk-in leaves it: its walk cell spans
    x - 14 to x + 5 with the feet on the floor row."""
    def at_target():
        box = body_box(game, colour)
        if box and box[0] >= target_x - 14 and box[2] <= target_x + 5 \
                and FLOOR_Y - 21 < box[1] and box[3] <= FLOOR_Y:
            return box
        return None
    return wait_for(at_target, timeout, "the character %s at x %d after the walk-in"
                    % (colour, target_x))


def keep_shot(game, what):
    """Saves the screen as it is for the report of a failed wait; gives where it went."""
    os.makedirs(KEPT_SHOTS, exist_ok=True)
    name = "%s-%s-%d.png" % (game.name, re.sub("[^a-z0-9]+", "-", what.lower())[:48],
                             int(time.time() * 1000))
    path = os.path.join(KEPT_SHOTS, name)
    try:
        game.screenshot().save_png(path)
    except Exception as e:  # the report goes out anyway
        return "none (%s)" % e
    return path


def watch_boxes(game, colours, done, timeout, what, keys=()):
    """Holds keys (if any) while polling the characters' boxes, one per colour (None
    while not on screen), until done(boxes) holds; returns those boxes. A wait that
    fails reports the last boxes seen and keeps a screenshot."""
    seen = []

    def look():
        shot = window_shot(game)
        boxes = [body_box(game, c, shot) for c in colours]
        seen.append(boxes)
        del seen[:-3]
        return boxes if done(boxes) else None
    try:
        if keys:
            return hold_until(game, list(keys), look, timeout, what)
        return wait_for(look, timeout, what)
    except Failure as e:
        raise Failure("%s; last boxes seen %s; screenshot %s" % (e, seen, keep_shot(game, what)))


def moved_by(start, dx):
    """done() for one character: its box has gone dx pixels from start's (right for a
    positive dx, left for a negative one)."""
    def done(boxes):
        box = boxes[0]
        return box is not None and (box[0] - start[0] >= dx if dx > 0 else box[2] - start[2] <= dx)
    return done


# Boxes this far apart cannot close up in the moment between a key's release and the
# game's next tick.
APART_GAP = 12


def walk_toward_each_other(game, one, two, dx, timeout=15):
    """Holds Right and A until player one has gone dx pixels right of box `one` and
    player two dx left of box `two`; returns both boxes. Player one is drawn over player
    two, so two standing together hide player two from every later look (and jumping
    together, they stay hidden). A loaded machine can see the walk late and release it
    with the two side by side: then they walk on until player two has passed player
    one, after which walking only takes them apart."""
    keys = ["Right", "a"]
    watch_boxes(game, [GREEN, CYAN],
                lambda b: moved_by(one, dx)(b[:1]) and moved_by(two, -dx)(b[1:]), timeout,
                "player one walking right and player two left", keys=keys)
    shot = window_shot(game)
    after = [body_box(game, GREEN, shot), body_box(game, CYAN, shot)]
    if after[0] and after[1] and after[1][0] - after[0][2] >= APART_GAP:
        return after
    return watch_boxes(game, [GREEN, CYAN],
                       lambda b: b[0] and b[1] and b[0][0] - b[1][2] >= APART_GAP, timeout,
                       "player two walking past player one", keys=keys)


def check_walks(game, colour, left, right, timeout=8):
    """The character answers its walk keys: each is held until the character has gone
    4 pixels, first toward the middle of the field and, should a wall stop it there,
    the other way. Fails when it stands still both ways (play is not running)."""
    before = body_box(game, colour)
    check(before is not None, "character %s not on screen" % (colour,))
    ways = [(right, 4, "right"), (left, -4, "left")]
    if before[0] + before[2] > FIELD_W:  # the right half: left first
        ways.reverse()
    failures = []
    for key, dx, name in ways:
        try:
            watch_boxes(game, [colour], moved_by(before, dx), timeout,
                        "%s walking %s" % (colour, name), keys=[key])
            return
        except Failure as e:
            failures.append(str(e))
    raise Failure("character %s does not walk: %s" % (colour, "; ".join(failures)))


def jump_until_high(game, keys, colours, feet_y=170, timeout=10):
    """Holds the jump keys (a held key jumps again on landing) until every character
    has been seen with its feet above feet_y; returns the highest feet row of each."""
    highest = {c: FIELD_H for c in colours}

    def all_high():
        shot = window_shot(game)
        for c in colours:
            pts = pixels_of(game, shot, c, step=2)
            if pts:
                highest[c] = min(highest[c], box_of(pts)[3])
        return all(h <= feet_y for h in highest.values())
    try:
        hold_until(game, keys, all_high, timeout, "the jump")
    except Failure as e:
        raise Failure("%s; highest feet rows %s; screenshot %s"
                      % (e, highest, keep_shot(game, "the jump")))
    return highest


# What both players do while a long session runs: (keys held together, seconds).
ROUTINE = [
    (["Right", "a"], 0.6), (["Shift_R", "Control_L"], 0.15), (["Up", "w"], 0.15),
    (["Left", "d"], 0.8), (["Down", "s"], 0.15), (["Up", "Right", "w", "a"], 0.4),
    (["Shift_R", "Control_L", "Left", "d"], 0.5), (["Up", "w"], 0.15),
]


def play_for(game, seconds):
    """Both players walk, jump, blow and laugh for a while."""
    end = time.monotonic() + seconds
    i = 0
    while time.monotonic() < end:
        check(not exited(game), "the game ended (exit %s)" % game.proc.returncode)
        keys, hold = ROUTINE[i % len(ROUTINE)]
        game.hold(keys, hold)
        time.sleep(0.15)
        i += 1


def title_showing(game, shot):
    """The title screen's white line at the bottom, which no other screen has there."""
    return any(game.logical_pixel(shot, x, y) == (255, 255, 255)
               for y in range(184, 192) for x in range(60, 260, 2))

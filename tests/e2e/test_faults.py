"""The fault table: each media file missing, empty and replaced by garbage, one at a
time, and settings.ini with odd values. The game either goes on (a sound or picture
that fails to load is left out) or stops with a message naming what it could not
read and exit code 1; it never crashes or hangs, and when PLUFFET_BIN is the sanitizer
build's game, it never trips the sanitizers (the harness fails a run whose output holds
a sanitizer report). Each case has its one expected outcome."""

import atexit
import functools
import os
import random
import shutil
import signal
import struct
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from harness import Failure, Game, Xvfb, check, run_together, wait_for
from recordings import make_long_recording, scratch_dir
from reliability_flow import (GREEN, check_walks, exited, into_round, leave_round, message_of,
                              quit_from_front, settings_text, sleep_alive, wait_window_or_exit)

GOES_ON = "goes on"  # the game goes on past where the file is used and ends cleanly
STOPS = "stops"  # exit code 1 with a message naming the file

# Where the game is done with a file, so a case ends just past that point. A row without
# one plays into a round.
TITLE = "title"  # read at start-up, on the splash images or on the title: Esc on the title
STORY = "story"  # played by the story: on to the round
ROUND = "round"  # read or played in a round: a recorded round of both players, played back

# Every media file the game reads, what a copy it cannot use leads to, and where the
# game is done with it. The hurry-up and too-late sounds and the fast theme play only a
# minute into a round, past where any case goes; what a case can show of them is that
# start-up takes a file it cannot use in stride.
MEDIA = [
    ("media/pib-walk.pcx", STOPS, TITLE),
    ("media/pib-bubble.pcx", STOPS, TITLE),
    ("media/pib-blow.pcx", STOPS, TITLE),
    ("media/pib-jump.pcx", STOPS, TITLE),
    ("media/hurry-up.pcx", STOPS, TITLE),
    ("media/item/banana.pcx", STOPS, TITLE),
    ("media/pffont.pcx", STOPS, TITLE),
    ("media/bubbles-grow.pcx", STOPS, TITLE),
    ("media/bubbles-pop.pcx", STOPS, TITLE),
    ("media/tiles01.pcx", STOPS, ROUND),
    ("media/level01.txt", STOPS, ROUND),
    ("media/hastemoot.pcx", GOES_ON, TITLE),
    ("media/title.pcx", GOES_ON, TITLE),
    ("media/pluffet.pcx", GOES_ON, TITLE),
    ("media/hurry-up.ogg", GOES_ON, TITLE),
    ("media/intro.ogg", GOES_ON, TITLE),
    ("media/laugh2.wav", GOES_ON, ROUND),
    ("media/laugh.wav", GOES_ON, ROUND),
    ("media/start.ogg", GOES_ON, STORY),
    ("media/theme.ogg", GOES_ON, ROUND),
    ("media/theme-fast.ogg", GOES_ON, TITLE),
    ("media/too-late.ogg", GOES_ON, TITLE),
]

# Files replaced by one of their own kind that the game still cannot use as it is, or
# by something that is no file: the same two outcomes.
ODD_MEDIA = [
    (("media/hastemoot.pcx", GOES_ON, TITLE), "small"),  # shown on a black frame
    (("media/title.pcx", GOES_ON, TITLE), "dot"),
    (("media/title.pcx", GOES_ON, TITLE), "inverted"),
    (("media/pluffet.pcx", GOES_ON, TITLE), "huge"),
    (("media/pffont.pcx", STOPS, TITLE), "dot"),  # too small for a single glyph cell
    (("media/pib-walk.pcx", STOPS, TITLE), "huge"),
    (("media/pib-jump.pcx", GOES_ON, STORY), "dot"),  # every frame cut from it is clipped
    (("media/tiles01.pcx", GOES_ON, STORY), "dot"),
    (("media/tiles01.pcx", STOPS, ROUND), "cut"),
    (("media/hurry-up.ogg", GOES_ON, TITLE), "huge-claim"),
    (("media/level01.txt", STOPS, ROUND), "fifo"),
    (("media/level01.txt", STOPS, ROUND), "directory"),
    (("media/pib-blow.pcx", STOPS, TITLE), "fifo"),
    (("media/theme.ogg", GOES_ON, ROUND), "fifo"),
    (("media/laugh.wav", GOES_ON, ROUND), "directory"),
]

# The level's messages name it by number, as every level message does.
LEVEL_MESSAGES = {"missing": "Unable to open file for level 1", "empty": "Level 1 is corrupted.",
                  "garbage": "Level 1 is corrupted.", "fifo": "Unable to open file for level 1",
                  "directory": "Unable to open file for level 1"}


def pcx(xmax, ymax, rows=None, xmin=0, ymin=0):
    """An 8-bit PCX whose header declares xmin..xmax by ymin..ymax, holding `rows` rows
    (all it declares by default) of one colour, and its palette."""
    width = xmax - xmin + 1
    rows = (ymax - ymin + 1) if rows is None else rows
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHH", header, 4, xmin, ymin, xmax, ymax)
    header[65] = 1
    struct.pack_into("<H", header, 66, max(1, width))
    row = bytearray()
    left = max(1, width)
    while left > 0:
        run = min(63, left)
        row += bytes([0xC0 | run, 1])
        left -= run
    palette = bytes([0, 0, 0, 200, 60, 90]) + bytes(762)
    return bytes(header) + bytes(row) * rows + b"\x0c" + palette


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def claiming(ogg, frames):
    """The Ogg file with its last page claiming `frames` frames, its checksum made good."""
    data = bytearray(ogg)
    page = data.rfind(b"OggS")
    struct.pack_into("<q", data, page + 6, frames)
    struct.pack_into("<I", data, page + 22, 0)
    struct.pack_into("<I", data, page + 22, ogg_crc(data[page:]))
    return bytes(data)


def garbage(name):
    """The same 3000 bytes of noise for a file name on every run. A level keeps a good
    first line, so that its rows are what is read and refused."""
    rng = random.Random(name)
    noise = bytes(rng.randrange(256) for _ in range(3000))
    return b"1\n" + noise if name.endswith(".txt") else noise


def spoil(game, name, variant):
    path = game.path(name)
    odd = {
        "small": lambda: pcx(99, 99),
        "dot": lambda: pcx(0, 0),
        "inverted": lambda: pcx(0, 0, rows=1, xmin=100, ymin=100),
        "huge": lambda: pcx(19999, 19999, rows=16),  # a kilobyte declaring 20000x20000
        "cut": lambda: open(path, "rb").read()[:600],
        "huge-claim": lambda: claiming(open(path, "rb").read(), 1000000000),
    }
    if variant in odd:
        data = odd[variant]()
        with open(path, "wb") as f:
            f.write(data)
    elif variant in ("fifo", "directory"):
        os.remove(path)
        os.mkfifo(path) if variant == "fifo" else os.mkdir(path)
    elif variant == "missing":
        os.remove(path)
    else:
        with open(path, "wb") as f:
            f.write(b"" if variant == "empty" else garbage(name))


def leave_on_the_title(game):
    """Esc moves on from each splash image and ends the program on the title."""
    def gone():
        if not exited(game):
            game.press("Escape")
        return exited(game)
    wait_for(gone, 40, "the program to end after Esc on the title", interval=0.15)


# A file the round reads is put to use by a recorded round started at once, with no
# front end to go through: both players walk, blow, laugh and jump, so every sound of
# play is asked for, and the playback checks each second that the round plays as
# recorded. Made once, from the unspoiled media.
SHORT_RECORDING = []
SHORT_RECORDING_MADE = threading.Lock()


def short_recording():
    with SHORT_RECORDING_MADE:
        if not SHORT_RECORDING:
            path = os.path.join(scratch_dir(), "short.rec")
            make_long_recording(path, short=True)
            SHORT_RECORDING.append(path)
    return SHORT_RECORDING[0]


def round_case(game, name, outcome, variant):
    """The recorded round played to its end: exit 0 and no word of going apart, or the
    fault's exit 1 and message."""
    rc = game.wait_exit(60)
    text = message_of(game)
    if outcome == STOPS:
        check(rc == 1, "exit code %s, output: %s" % (rc, text[-600:]))
        expected = LEVEL_MESSAGES[variant] if name.endswith(".txt") else name
        check(expected in text, "message does not name %r: %r" % (expected, text[-600:]))
    else:
        check(rc == 0 and "went apart" not in text, "exit code %s, output: %s"
              % (rc, text[-600:]))


def media_case(row, variant):
    name, outcome = row[:2]
    used = row[2] if len(row) > 2 else ROUND
    args = ["--play", short_recording()] if used == ROUND else []
    game = Game(sound="null", name="fault", args=args, xvfb=slot_display())
    try:
        spoil(game, name, variant)
        game.start(wait_window=False)
        if used == ROUND:
            round_case(game, name, outcome, variant)
            return
        if wait_window_or_exit(game) != "exited":
            if used == TITLE:
                leave_on_the_title(game)
            else:
                into_round(game, "2", timeout=45)
        if outcome == STOPS:
            check(exited(game), "went on past the %s" % used)
            rc = game.wait_exit(5)
            text = message_of(game)
            check(rc == 1, "exit code %s, output: %s" % (rc, text[-600:]))
            expected = LEVEL_MESSAGES[variant] if name.endswith(".txt") else name
            check(expected in text, "message does not name %r: %r" % (expected, text[-600:]))
        elif used == TITLE:
            # Esc ends the program only on the title, so exit code 0 means it got there.
            rc = game.wait_exit(5)
            check(rc == 0, "exit code %s, output: %s" % (rc, message_of(game)[-600:]))
        else:
            check(not exited(game), "ended with exit %s before the round, output: %s"
                  % (game.proc.returncode, message_of(game)[-600:]))
            leave_round(game)
            quit_from_front(game)
    finally:
        game.stop()


RUNS = "runs"  # a window, the front end, and a clean exit after Esc on the title

# A size from settings.ini is a whole number in C's notation with nothing after it, from
# 320x200 to 4096 a side; any other keeps the default size with a line, and the game runs.
SIZE_VALUES = [
    ("0", RUNS), ("-1", RUNS), ("-640", RUNS), ("99999", RUNS),
    ("2147483647", RUNS), ("-2147483648", RUNS), ("99999999999", RUNS),
    ("abc", RUNS),  # no number
    ("", RUNS),  # no value: the default size
    ("12abc", RUNS),  # junk after the number
    ("0x280", RUNS),  # 640
]


def settings_case(gfx, outcome, raw=None):
    """The game with these gfx keys (or `raw` for the whole file) comes to its one
    expected outcome, waited for by polling."""
    game = Game(settings_text=settings_text(gfx), name="settings", xvfb=slot_display())
    try:
        if raw is not None:
            with open(game.path("settings.ini"), "wb") as f:
                f.write(raw)
        game.start(wait_window=False)
        got = wait_window_or_exit(game)
        check(got != "exited", "exit code %s before a window, output: %s"
              % (game.proc.returncode, message_of(game)[-600:]))
        # Out through the splash images and the title; quit_from_front wants exit code 0.
        quit_from_front(game, timeout=40)
    finally:
        game.stop()


def odd_settings():
    base = {"width": 640, "height": 400, "window": 1, "stretch": 0, "2xSAI": 0}
    cases = []
    for key in ("width", "height"):
        for value, outcome in SIZE_VALUES:
            cases.append((dict(base, **{key: value}), outcome))
    # Any number turns a flag on and no number leaves it off; either way the game runs,
    # "window" off being a full screen (which Xvfb gives).
    for key in ("window", "stretch", "2xSAI"):
        for value in ("-1", "2147483647", "abc", ""):
            cases.append((dict(base, **{key: value}), RUNS))
    cases.append((dict(base, stretch=1, width=0, height=0), RUNS))
    cases.append((dict(base, stretch=1, **{"2xSAI": 1, "width": -640, "height": -400}), RUNS))
    cases.append((dict(base, stretch=1, width=1, height=1), RUNS))
    cases.append((dict(base, **{"2xSAI": 1, "width": 641, "height": 401}), RUNS))
    cases.append(({}, RUNS))  # a gfx section with no keys at all: the defaults
    return cases


# No more games at once than the machine has cores; CTest gives this test as many. The
# four tests below run side by side and share these slots, so a slot that one table
# leaves free while its last case plays serves another test's game.
JOBS = int(os.environ.get("FAULT_JOBS", "0")) or min(3, len(os.sched_getaffinity(0)))
GAME_SLOTS = threading.BoundedSemaphore(JOBS)


# An X server for each slot, kept from one game to the next: starting one for every
# game took longer than many of the games themselves. Started as first needed.
SLOT = threading.local()
DISPLAYS = []
DISPLAYS_LOCK = threading.Lock()
ALL_DISPLAYS = []


def slot_display():
    """The X server of the calling slot's game."""
    return getattr(SLOT, "xvfb", None)


def one_game(fn):
    """Runs fn (which plays one game) once a game slot is free, on that slot's X server."""
    @functools.wraps(fn)
    def in_a_slot(*args):
        with GAME_SLOTS:
            with DISPLAYS_LOCK:
                xvfb = DISPLAYS.pop() if DISPLAYS else None
            if xvfb is None or xvfb.proc.poll() is not None:
                xvfb = Xvfb()
                with DISPLAYS_LOCK:
                    ALL_DISPLAYS.append(xvfb)
            SLOT.xvfb = xvfb
            try:
                return fn(*args)
            finally:
                SLOT.xvfb = None
                with DISPLAYS_LOCK:
                    DISPLAYS.append(xvfb)
    return in_a_slot


@atexit.register
def stop_displays():
    for xvfb in ALL_DISPLAYS:
        xvfb.stop()


def run_table(cases, fn, label):
    failures = []
    play = one_game(fn)

    def one(case):
        start = time.monotonic()
        try:
            play(*case)
            return None
        except Exception as e:  # every case is reported, not just the first
            return "%s: %s: %s (%.1fs)" % (label(case), type(e).__name__, e,
                                           time.monotonic() - start)
    with ThreadPoolExecutor(max_workers=JOBS) as pool:
        for result in pool.map(one, cases):
            if result:
                failures.append(result)
                print("  " + result)
    if failures:
        raise Failure("%d of %d cases failed" % (len(failures), len(cases)))


def test_media_faults():
    cases = [(row, variant) for row in MEDIA for variant in ("missing", "empty", "garbage")]
    run_table(cases + ODD_MEDIA, media_case, lambda c: "%s %s" % (c[0][0], c[1]))


# Bytes that are no UTF-8, which the library's own text format would loop on for ever
# (found by the settings fuzzer); the game reads its settings one byte per character.
MALFORMED = os.path.join(os.environ.get("PLUFFET_SOURCE_DIR", ""),
                         "tests/fuzz/corpus/settings/malformed-utf8.ini")


def test_odd_settings():
    cases = odd_settings()
    with open(MALFORMED, "rb") as f:
        # The library reads its line "height x 1" as the key "height" with the value
        # "x 1", which is no number: the default height.
        cases.append(({}, RUNS, f.read()))
    # A width of two bytes that are no number: the default width.
    cases.append(({}, RUNS, b"[gfx]\nwidth = \xff\xfe\x00\x01\nheight\n=\n[\n" + bytes(range(256))))
    run_table(cases, settings_case,
              lambda c: "gfx %s%s, expected %s" % (c[0], " (raw)" if len(c) > 2 else "", c[1]))


# A settings.ini the game cannot or will not read: one line names it and why, and the
# game plays with the default settings from its first instant, the library included
# (it reads the same file inside allegro_init). Each case: its name, what makes it in
# the run folder (given the game, before it starts), and the words of the line, or None
# for a file that is read as it is.
def fifo_with_writer(game):
    path = game.path("settings.ini")
    os.mkfifo(path)
    # Opened both ways, so it never blocks; what is written waits in the pipe.
    fd = os.open(path, os.O_RDWR)
    os.write(fd, b"[gfx]\nwidth = 640\n")
    game.keep_open = fd


def unreadable(game):
    with open(game.path("settings.ini"), "w") as f:
        f.write(settings_text())
    os.chmod(game.path("settings.ini"), 0)
    if os.geteuid() == 0:
        # Modes do not stop root: the game runs as an unprivileged user, from a copy of
        # the binary that user can reach wherever the tree is.
        for folder in (game.root, game.run_dir, game.home):
            os.chmod(folder, 0o755)
        copy = os.path.join(game.root, "pluffet")
        shutil.copy(game.command[-1], copy)
        os.chmod(copy, 0o755)
        game.command = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups", copy]


def write_settings(text):
    def make(game):
        with open(game.path("settings.ini"), "wb") as f:
            f.write(text)
    return make


UNREADABLE_SETTINGS = [
    ("folder", lambda g: os.mkdir(g.path("settings.ini")), "it is a folder"),
    ("fifo", lambda g: os.mkfifo(g.path("settings.ini")), "it is not a plain file"),
    ("fifo with a writer", fifo_with_writer, "it is not a plain file"),
    ("over 1 MB", write_settings(settings_text().encode() + b"#" * (1 << 20)),
     "it is larger than 1 MB"),
    ("dangling link", lambda g: os.symlink("gone.ini", g.path("settings.ini")),
     "No such file or directory"),
    ("link loop", lambda g: os.symlink("settings.ini", g.path("settings.ini")),
     "Too many levels of symbolic links"),
    ("no permission", unreadable, "Permission denied"),
    ("NUL first", write_settings(b"\0" + settings_text().encode()),
     "it starts with a NUL byte"),
    # As some editors save it: the mark is skipped, and the first section, [gfx] with
    # the harness's 640x400, is read.
    ("byte-order mark", write_settings(b"\xef\xbb\xbf" + settings_text().encode()), None),
]


def unreadable_settings_case(name, make, said):
    game = Game(settings_text=False, name="settings", xvfb=slot_display())
    game.keep_open = None
    try:
        make(game)
        game.start(wait_window=False)
        got = wait_window_or_exit(game)
        check(got != "exited", "exit code %s before a window, stderr: %s"
              % (game.proc.returncode, game.read_stderr()[-600:]))
        size = "640x400" if said is None else "768x544"
        wait_for(lambda: size in game.xdotool("getwindowgeometry", game.window), 10,
                 "a %s window" % size)
        quit_from_front(game, timeout=40)
        lines = [line for line in game.read_stderr().splitlines() if "settings" in line]
        if said is None:
            check(lines == [], "said of its settings: %s" % lines)
        else:
            check(len(lines) == 1 and "settings.ini cannot be read (%s" % said in lines[0]
                  and lines[0].endswith("; playing with the default settings"),
                  "said of its settings: %s" % lines)
    finally:
        game.stop()
        if game.keep_open is not None:
            os.close(game.keep_open)


def test_unreadable_settings():
    run_table(UNREADABLE_SETTINGS, unreadable_settings_case, lambda c: "settings.ini: " + c[0])


# Keys the game gives no meaning to, and all of its own at once.
STRAY_KEYS = ["F1", "F5", "F12", "Tab", "BackSpace", "Insert", "Delete", "Home", "End", "Prior",
              "Next", "space", "3", "9", "0", "x", "q", "KP_Enter", "KP_5", "Pause", "Alt_L",
              "Shift_L", "Control_R", "Menu", "minus", "bracketleft", "Return"]
GAME_KEYS = ["Left", "Right", "Up", "Down", "Shift_R", "a", "d", "w", "s", "Control_L"]


@one_game
def test_stray_keys():
    """Any key on any screen, and every key held at once in a round, is taken in
    stride: the game plays on and ends cleanly."""
    with Game(sound="null", name="keys") as game:
        # Splash images and the title take any key; the credits screen ignores these.
        for k in STRAY_KEYS:
            game.press(k, hold=0.06)
        check(into_round(game, "2") is not None, "the game ended before the round")
        # In a round the Pause key is the game's own: pressed twice it pauses and goes on.
        for k in STRAY_KEYS + ["Pause"]:
            game.press(k, hold=0.06)
        game.hold(STRAY_KEYS[:12] + GAME_KEYS, 1.5)
        game.hold(GAME_KEYS, 1.0)
        sleep_alive(game, 1.0)
        check_walks(game, GREEN, "Left", "Right")
        leave_round(game)
        quit_from_front(game)


def children_of(pid):
    """Processes whose parent is pid, from every thread's list of its children."""
    kids = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                kids += [int(k) for k in f.read().split()]
        except OSError:
            pass
    return kids


def gone(pid):
    """True once a process has ended (a zombie waiting for its parent counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def message_box_then_signal(game, reach):
    """Reaches the fatal message box with reach(game), sends SIGTERM and expects the
    game's signal code with the box gone."""
    box = []

    def box_shown():
        if exited(game):
            raise Failure("the game ended without its message box: %s"
                          % message_of(game)[-600:])
        box[:] = children_of(game.proc.pid)
        if not box:
            reach(game)
        return box
    wait_for(box_shown, 60, "the message box", interval=0.5)
    game.proc.send_signal(signal.SIGTERM)
    rc = game.wait_exit(10)
    check(rc == 128 + signal.SIGTERM, "exit code %s after SIGTERM" % rc)
    wait_for(lambda: all(gone(pid) for pid in box), 5, "the message box to go")


@one_game
def test_signal_ends_the_message_box():
    """The fatal message box is a child process the library waits for; a signal that
    ends the game while it is up takes the box with it, instead of leaving it on the
    screen with no game behind it."""
    game = Game(sound="null", xmessage=True, name="message-box")
    try:
        os.remove(game.path("media/level01.txt"))
        game.start()
        # Through the front end to the round, whose level is missing.
        message_box_then_signal(game, lambda g: g.press("2"))
    finally:
        game.stop()


if __name__ == "__main__":
    run_together([test_media_faults, test_odd_settings, test_unreadable_settings,
                  test_stray_keys, test_signal_ends_the_message_box])

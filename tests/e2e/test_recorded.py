"""Recorded games through the real program: a two-player round recorded from real keys
plays back to its recorded state, with a sound device and without; the long recording
(through the hurry-up and the too-late) plays back fast to the state its maker ended on,
and in the window at its own pace, where the viewer's pause holds it and Esc ends it; a
recording that cannot be played is one line and exit 2 before any window; a recording
that cannot be written leaves the game playing."""

import os
import random
import re
import shutil
import subprocess
import time

from harness import Game, Xvfb, check, run, wait_for
import struct

from recordings import (ESC_HELD, ESC_PRESSED, FORMAT_AT, HEADER_SIZE, LEVEL_CHECKSUM_AT,
                        PAUSE_PRESSED, ROUND_AT, Recorded, check_plays_back, make_long_recording,
                        patched, play_fast, scratch_dir, tick_at)
from reliability_flow import (BUBBLE_RIM, CYAN, GREEN, WALK_IN_X, YELLOW, body_box, check_walks,
                              in_round, into_round, jump_until_high, leave_round, pixels_of,
                              WHITE, press_until, quit_from_front, wait_walked_in,
                              walk_toward_each_other, window_shot)
from test_commands import paused_shown

ASK = {"left": 1, "right": 2, "jump": 4, "laugh": 8, "blow": 16}
# What each player does below: walks toward the other, blows, laughs and jumps.
DONE = [("right", "blow", "laugh", "jump"), ("left", "blow", "laugh", "jump")]


def test_recorded_game_plays_back():
    folder = scratch_dir()
    try:
        path = os.path.join(folder, "two.rec")
        with Game(name="record", args=["--record", path]) as game:
            check(into_round(game, "2") is not None, "the game ended before the round")
            one = wait_walked_in(game, GREEN, WALK_IN_X[0])
            two = wait_walked_in(game, CYAN, WALK_IN_X[1])
            walk_toward_each_other(game, one, two, 6)
            press_until(game, ["Shift_R", "Control_L"],
                        lambda: pixels_of(game, window_shot(game), BUBBLE_RIM), 15,
                        "a blown bubble")
            game.press("Down", "s")
            jump_until_high(game, ["Up", "w"], [GREEN, CYAN])
            press_until(game, ["p"], lambda: paused_shown(game, window_shot(game)), 15,
                        "PAUSED", patience=3)
            press_until(game, ["p"], lambda: not paused_shown(game, window_shot(game)), 15,
                        "the pause to end", patience=3)
            leave_round(game)
            quit_from_front(game)
            # The round is also kept without --record, in rounds/ of the game's folder,
            # named for the minute it was played at one keyboard.
            kept = os.listdir(game.path("rounds"))
            check(len(kept) == 1 and re.match(r"^\d{4}-\d\d-\d\d-\d{4}-one-keyboard\.rec$",
                                               kept[0]), "kept rounds: %s" % kept)
            with open(os.path.join(game.path("rounds"), kept[0]), "rb") as f:
                kept_bytes = f.read()
        check(os.path.exists(path), "no recording at %s" % path)
        with open(path, "rb") as f:
            check(f.read() == kept_bytes, "the kept round differs from the --record file")
        rec = Recorded(path)
        print("recorded %d ticks, %d bytes" % (len(rec.ticks), os.path.getsize(path)))
        check(rec.players == 2 and rec.round == 1, "a recording of %d players, round %d"
              % (rec.players, rec.round))
        # What the keys did is in the file, for both players.
        for player, done in enumerate(DONE):
            for what in done:
                check(rec.player_asked(player, ASK[what]), "player %d never asked to %s in the file"
                      % (player + 1, what))
        check(rec.any_tick(PAUSE_PRESSED), "no pause press in the file")
        check(rec.ticks[-1] & ESC_HELD, "the last tick is not the one Esc left on")
        for sound in ("none", "null"):
            check_plays_back(path, sound, len(rec.ticks), rec.final_checksum)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def test_long_recording_fast():
    """The minute to the hurry-up and the fifteen seconds to the too-late in a few seconds;
    a recording whose state went apart from the game's is found out at its first
    checksum that differs. (test_nosound plays it with no sound device.)"""
    folder = scratch_dir()
    try:
        path = os.path.join(folder, "long.rec")
        said = make_long_recording(path)
        rec = Recorded(path)
        check(len(rec.ticks) == int(said["ticks"]), "the helper and the file disagree on ticks")
        check_plays_back(path, "null", len(rec.ticks), int(said["checksum"], 16))
        # Tick 600's checksum spoilt: the playback ends there, saying so, with exit 1.
        at = spoilt_checksum_offset(path, 10)
        spoilt = patched(path, os.path.join(folder, "apart.rec"), at, "<Q", rec.checksums[9] ^ 1)
        rc, figures, err = play_fast(spoilt, "none")
        check(rc == 1, "exit code %s for a playback that went apart" % rc)
        check("went apart from this game after tick 600" in err, "stderr: %s" % err[-600:])
        check(figures.get("ticks") == "600", "played on to tick %s" % figures.get("ticks"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def spoilt_checksum_offset(path, second):
    """Where the value of the checksum after tick second * 60 lies in the file: after the
    header, that many ticks (2 bytes each) and the checksums before it (10 bytes each)."""
    return HEADER_SIZE + 2 * 60 * second + 10 * (second - 1) + 2


def frame_of(game):
    shot = window_shot(game)
    return shot.data[shot.base:]


def test_long_recording_in_the_window():
    folder = scratch_dir()
    try:
        path = os.path.join(folder, "long.rec")
        said = make_long_recording(path)
        with Game(name="watch", args=["--play", path]) as game:
            shot = game.wait_screen(lambda s: in_round(game, s) and body_box(game, GREEN, s)
                                    and body_box(game, CYAN, s), 15, "the round with both players")
            game.save_screenshot(shot, "playback")
            check(pixels_of(game, shot, YELLOW, 264, 32, 320, 40), "no 1UP label")
            # The recording's players never stand still for long: the picture changes.
            first = frame_of(game)
            wait_for(lambda: frame_of(game) != first, 5, "the playback to move")
            # The viewer's pause holds it: the same picture for a second and more.
            def held():
                time.sleep(0.3)  # the press reaches the game's next tick meanwhile
                frame = frame_of(game)
                time.sleep(1.2)
                return frame_of(game) == frame
            press_until(game, ["p"], held, 15, "the playback to hold", patience=3)
            still = frame_of(game)
            game.press("p")
            wait_for(lambda: frame_of(game) != still, 5, "the playback to go on")
            # The bar at the foot: the time played in white over black.
            shot = window_shot(game)
            check(pixels_of(game, shot, WHITE, 0, 192, 72, 200), "no time on the bar")
            check(not pixels_of(game, shot, GREEN, 0, 192, 256, 200), "the bar shows the field")
            game.press("Escape")
            rc = game.wait_exit(10)
            check(rc == 0, "exit code %s after Esc, stderr: %s" % (rc, game.read_stderr()[-600:]))
        # Right jumps on 10 seconds and Up plays faster, to 8x: the rest of the round
        # goes by in a fraction of its length.
        ticks = int(said["ticks"])
        with Game(name="viewer", args=["--play", path]) as game:
            game.wait_screen(lambda s: in_round(game, s), 15, "the round")
            began = time.monotonic()
            for keys in (["Right"], ["Right"], ["Up"], ["Up"], ["Up"]):
                game.press(*keys)
                time.sleep(0.2)
            rc = game.wait_exit(ticks / 60)
            took = time.monotonic() - began
            check(rc == 0, "exit code %s, stderr: %s" % (rc, game.read_stderr()[-600:]))
            check(took < (ticks / 60 - 20) / 2, "%.1f s for a %.0f s round less 20 s jumped"
                  % (took, ticks / 60))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def bad_files(folder, good):
    """(name, path, exit code, the name as the line shows it) of recordings the game
    cannot play, each made from the good one."""
    data = open(good, "rb").read()

    def write(name, content):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(content)
        return path
    huge = write("huge.rec", b"")
    os.truncate(huge, 64 << 20)  # sparse: 64 MB of nothing on no disk
    os.mkdir(os.path.join(folder, "folder.rec"))
    # Esc held and pressed in tick 101 of many: as a damaged file can have it. Only the
    # playback finds the round left there (Esc in a banner or the pause leaves later),
    # so the window has opened: exit 1.
    early = bytearray(data)
    word, = struct.unpack_from("<H", early, tick_at(100))
    struct.pack_into("<H", early, tick_at(100), word | ESC_HELD | ESC_PRESSED)
    # A name that would end the line and colour the terminal, shown as \xNN.
    odd = "odd\n\x1b[31mname.rec"
    rows = [
        ("cut", write("cut.rec", data[:len(data) // 2 + 1])),
        ("empty", write("empty.rec", b"")),
        ("another format", patched(good, os.path.join(folder, "format.rec"), FORMAT_AT, "<H", 2)),
        ("another level", patched(good, os.path.join(folder, "level.rec"), LEVEL_CHECKSUM_AT,
                                  "<Q", Recorded(good).level_checksum ^ 1)),
        ("a round with no level", patched(good, os.path.join(folder, "round2.rec"), ROUND_AT,
                                          "<B", 2)),
        ("round 99", patched(good, os.path.join(folder, "round99.rec"), ROUND_AT, "<B", 99)),
        ("junk", write("junk.rec", bytes(random.Random(7).randrange(256) for _ in range(4000)))),
        ("huge", huge),
        ("missing", os.path.join(folder, "missing.rec")),
        ("a folder", os.path.join(folder, "folder.rec")),
    ]
    return [(what, path, 2, path) for what, path in rows] + [
        ("an odd name", write(odd, data[:100]), 2,
         os.path.join(folder, "odd\\x0a\\x1b[31mname.rec")),
        ("Esc before the last tick", write("early.rec", bytes(early)), 1,
         os.path.join(folder, "early.rec")),
    ]


def test_bad_recordings():
    """Each file is refused before the library starts: one line naming it, exit 2 within
    a few seconds, and no window on the display meanwhile. A file found damaged only as
    it plays is one line and exit 1 as soon as it is."""
    folder = scratch_dir()
    game = Game(name="bad-recordings")  # for its run folder and settings only
    xvfb = Xvfb()
    try:
        good = os.path.join(folder, "good.rec")
        make_long_recording(good)
        env = dict(os.environ, DISPLAY=xvfb.display, HOME=game.home)
        failures = []
        for what, path, code, shown in bad_files(folder, good):
            began = time.monotonic()
            proc = subprocess.Popen([os.environ["PLUFFET_BIN"], "--play", path, "--fast"],
                                    cwd=game.run_dir, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            windows = []
            while proc.poll() is None and time.monotonic() - began < 20:
                if code == 2:
                    windows += subprocess.run(["xdotool", "search", "--name", "Pluffet"],
                                              env=env, capture_output=True,
                                              text=True).stdout.split()
                else:
                    time.sleep(0.05)
            if proc.poll() is None:
                proc.kill()
            out, err = proc.communicate()
            took = time.monotonic() - began
            # The library's sound probes may speak first, once it has started.
            lines = [line for line in err.splitlines() if not line.startswith("ALSA lib")]
            print("%s: exit %s after %.2fs: %s" % (what, proc.returncode, took, err.strip()))
            before_window = code == 2 and (took > 5 or windows or out)
            if proc.returncode != code or before_window or len(lines) != 1 \
                    or not lines[0].startswith("pluffet: ") or shown not in lines[0]:
                failures.append("%s: exit %s after %.1fs, windows %s, stdout %r, stderr %r"
                                % (what, proc.returncode, took, windows, out, err))
        check(not failures, "; ".join(failures))
    finally:
        xvfb.stop()
        game.stop()
        shutil.rmtree(folder, ignore_errors=True)


def test_record_where_nothing_can_be_written():
    """A recording whose folder is a plain file: one line says so, and the game plays."""
    game = Game(name="record-nowhere", args=["--record", "settings.ini/game.rec"])
    with game:
        check(into_round(game, "1") is not None, "the game ended before the round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        check_walks(game, GREEN, "Left", "Right")
        leave_round(game)
        quit_from_front(game)
        lines = [line for line in game.read_stderr().splitlines() if "game.rec" in line]
        check(len(lines) == 1, "lines about the recording: %s" % lines)
        print("stderr: %s" % lines[0])


if __name__ == "__main__":
    run([test_recorded_game_plays_back, test_long_recording_fast, test_long_recording_in_the_window,
         test_bad_recordings, test_record_where_nothing_can_be_written])

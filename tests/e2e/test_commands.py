"""The game's own keys in a real window: P pauses a round and goes on, Alt+Enter and F11
switch to full screen at the desktop's size and back, M mutes the captured sound."""

import os
import subprocess
import time

from harness import Failure, Game, audio_mark, check, loudness, run, wait_for
from reliability_flow import (GREEN, WHITE, character_box, in_round, into_round, is_credits,
                              is_title, leave_round, pixels_of, press_on_to_title,
                              press_until, quit_from_front, round_banner_showing,
                              wait_walked_in, WALK_IN_X)

CLOSE_REQUEST = os.environ.get("PLUFFET_CLOSE_REQUEST", "")
BYTES_PER_SECOND = 44100 * 4  # the capture: 16-bit stereo at 44100 Hz
DESKTOP = (1024, 768)  # the harness's Xvfb screen

# "PAUSED": six 8-pixel cells centred on the play-field's middle column, from row 96.
PAUSED_BOX = (104, 96, 152, 104)


def paused_shown(game, shot):
    return len(pixels_of(game, shot, WHITE, *PAUSED_BOX)) >= 20


def frames(ms):
    return int(ms * 44.1)


def write_tone(game, media, seconds, silence_first=0.0):
    """Puts a steady 441 Hz tone (whole cycles, so a loop of it has no seam) in place of
    a piece of music: its level shows every change the game makes to it. `silence_first`
    seconds of silence before it keep it apart from what sounded before."""
    wav = game.path("tone-%s.wav" % media.split(".")[0])
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", str(seconds),
                    "sine", "441", "vol", "0.5", "pad", str(silence_first), "0"],
                   check=True, timeout=30)
    subprocess.run(["oggenc", "-Q", "-q", "5", "-o", game.path("media/" + media), wav],
                   check=True, timeout=30)


# --- fades, measured on the captured sound -----------------------------------------
QUIET = 4  # a frame at most this far from silence is silent
FULL = 0.95  # of the tone's level: the fade has not begun
PERIOD = 100  # frames of one cycle of the 441 Hz tone


def frame_levels(samples):
    """Each captured frame's louder channel, as a magnitude."""
    return [max(abs(samples[i]), abs(samples[i + 1])) for i in range(0, len(samples) - 1, 2)]


def frame_steps(samples):
    """Each captured frame's larger step from the frame before, over both channels."""
    return [0] + [max(abs(samples[i] - samples[i - 2]), abs(samples[i + 1] - samples[i - 1]))
                  for i in range(2, len(samples) - 1, 2)]


def envelope(levels, f):
    """The tone's level around frame f: the loudest frame of the cycle about it."""
    return max(levels[max(0, f - PERIOD // 2):f + PERIOD // 2] or [0])


def first_silent(levels, start, length=frames(5)):
    """The first frame from `start` on that begins `length` silent frames (or runs
    silent to the capture's end: the game's last sound)."""
    run = 0
    for f in range(start, len(levels)):
        run = run + 1 if levels[f] <= QUIET else 0
        if run == length:
            return f - length + 1
    if run:
        return len(levels) - run
    raise Failure("no silence in the capture after frame %d" % start)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def measure_fade(levels, steps, mark, way):
    """The fade after a key pressed at capture frame `mark`: the milliseconds from the
    tone at full level to silence (`way` "out") or back (`way` "in"), and its largest
    step from one frame to the next against the steady tone's 99th-percentile step."""
    if way == "out":
        steady_from, steady_to = mark - frames(200), mark - frames(20)
        end = first_silent(levels, mark)
        full = envelope(levels, mark - frames(40))
        begin = end
        while begin > mark - frames(100) and envelope(levels, begin) < FULL * full:
            begin -= 1
    else:
        begin = next((f for f in range(mark, len(levels)) if levels[f] > QUIET), None)
        check(begin is not None, "the sound did not come back")
        steady_from, steady_to = begin + frames(100), begin + frames(280)
        full = envelope(levels, begin + frames(120))
        end = begin
        while end < begin + frames(100) and envelope(levels, end) < FULL * full:
            end += 1
    own = percentile(steps[steady_from:steady_to], 0.99)
    largest = max(steps[begin - frames(5):end + frames(5)])
    return (end - begin) / 44.1, largest, own, full


def test_every_stop_fades():
    """Mute and un-mute on the title, the pause and its end, Esc out of the round (the
    theme stops) and Esc on the title (the game's last sound): each fades over 20 to 50
    ms, and no step of the captured sound is larger than the tone's own."""
    game = Game(name="fades", sound="capture")
    write_tone(game, "theme.ogg", 2)
    write_tone(game, "intro.ogg", 30, silence_first=0.25)
    events = []  # (what, which way the sound goes, the capture's frame at the press)

    def press(what, way, key):
        events.append((what, way, audio_mark(game) // 4))
        game.press(key)

    with game:
        press_on_to_title(game, "the title screen")
        listen(game, 0.3, heard, "the title's tone")
        press("mute", "out", "m")
        listen(game, 0.3, silent, "silence after M")
        press("un-mute", "in", "m")
        listen(game, 0.3, heard, "the tone after M again")
        check(into_round(game, "1") is not None, "the game ended before the round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        listen(game, 0.3, heard, "the round's tone")
        press("pause", "out", "p")
        listen(game, 0.3, silent, "silence in the pause")
        press("the pause's end", "in", "p")
        listen(game, 0.3, heard, "the tone after the pause")
        events.append(("stop (Esc out of the round)", "out", audio_mark(game) // 4))
        leave_round(game)
        listen(game, 0.5, heard, "the title's tone again")
        press("quit (Esc on the title)", "out", "Escape")
        check(game.wait_exit(15) == 0, "the game did not end well")
        samples = game.captured_audio()

    levels, steps = frame_levels(samples), frame_steps(samples)
    failures = []
    for what, way, mark in events:
        ms, largest, own, full = measure_fade(levels, steps, mark, way)
        print("%-28s fade %s over %4.1f ms; largest step %d, the tone's own %d (level %d)"
              % (what, way, ms, largest, own, full))
        if not 20 <= ms <= 50:
            failures.append("%s: the fade lasts %.1f ms" % (what, ms))
        if largest > own + 2:
            failures.append("%s: a step of %d, the tone's own being %d" % (what, largest, own))
    check(not failures, "; ".join(failures))


def test_pause_and_go_on():
    game = Game(name="pause", sound="capture")
    write_tone(game, "theme.ogg", 2)
    with game:
        check(into_round(game, "1") is not None, "the game ended before the round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        # Once the round banner has gone, white in the middle of the field is the pause.
        wait_for(lambda: not round_banner_showing(game, game.screenshot()), 10,
                 "the round banner to go")
        check(not paused_shown(game, game.screenshot()), "PAUSED shows before the pause")

        game.press("p")
        shot = game.wait_screen(lambda s: paused_shown(game, s), 10, "PAUSED over the field")
        game.save_screenshot(shot, "round-paused")
        before = character_box(game, GREEN)
        game.hold(["Right"], 1.0)
        time.sleep(0.3)
        shot = game.screenshot()
        check(paused_shown(game, shot), "PAUSED went away by itself")
        after = character_box(game, GREEN)
        check(after == before, "player one moved while paused: %s -> %s" % (before, after))
        quiet = listen(game, 0.5, silent, "the music to stop while paused")
        check(silent(quiet), "sound while paused: %.0f" % quiet)

        game.press("Pause")  # the Pause key goes on as P does
        game.wait_screen(lambda s: not paused_shown(game, s), 10, "the pause to end")
        music = listen(game, 0.5, heard, "the music to go on after the pause")
        check(heard(music), "the music after the pause is faint: %.0f" % music)
        game.hold(["Right"], 0.8)
        moved = character_box(game, GREEN)
        check(moved[0] >= before[0] + 10, "player one did not walk after the pause: %s -> %s"
              % (before, moved))

        # Esc while paused leaves the round.
        game.press("p")
        game.wait_screen(lambda s: paused_shown(game, s), 10, "PAUSED again")
        leave_round(game)
        quit_from_front(game)


def top_windows(game):
    """The mapped children of the root window, as (id, width, height)."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=game.xenv(),
                         capture_output=True, text=True, timeout=10).stdout
    found = []
    for line in out.splitlines():
        parts = line.split()
        if not parts or not parts[0].startswith("0x"):
            continue
        info = subprocess.run(["xwininfo", "-id", parts[0]], env=game.xenv(),
                              capture_output=True, text=True, timeout=10).stdout
        if "IsViewable" not in info:
            continue
        size = {}
        for key in ("Width", "Height"):
            for row in info.splitlines():
                if row.strip().startswith(key + ":"):
                    size[key] = int(row.split(":")[1])
        found.append((parts[0], size.get("Width"), size.get("Height")))
    return found


def showing_size(game, width, height):
    """The game's picture fills a mapped window of this size."""
    return any(w == width and h == height for _, w, h in top_windows(game))


def as_size(game, width, height):
    """Reads screenshots as the game draws on a screen of this size: scaled by the
    largest whole factor and centred, as the harness's logical pixels assume."""
    game.gfx["width"], game.gfx["height"] = width, height


def test_fullscreen_and_back():
    with Game(name="fullscreen") as game:
        game.wait_screen(lambda s: True, 10, "a first picture")
        press_on_to_title(game, "the title screen")

        # Alt+Enter: full screen at the desktop's size, the title scaled 3x and centred;
        # it does not also start a game.
        game.press("alt+Return")
        wait_for(lambda: showing_size(game, *DESKTOP), 10, "a window of the desktop's size")
        as_size(game, *DESKTOP)
        shot = game.wait_screen(is_title(game), 10, "the title in full screen")
        game.save_screenshot(shot, "title-fullscreen")
        check(shot.pixel(10, 10) == (0, 0, 0) and shot.pixel(1013, 757) == (0, 0, 0),
              "the picture is not centred with black around it")
        time.sleep(1.0)
        check(is_title(game)(game.screenshot()), "Alt+Enter also started a game")

        # F11 goes back: the window at the size settings.ini gives, the title in it.
        game.press("F11")
        wait_for(lambda: showing_size(game, 640, 400) and not showing_size(game, *DESKTOP),
                 10, "the 640x400 window again")
        game.window = game.wait_window()
        as_size(game, 640, 400)
        game.wait_screen(is_title(game), 10, "the title in the window")
        # Enter alone still starts a game. Within moments of a switch an Enter is taken
        # for the switch's own coming back, so it is pressed again until it takes (the
        # credits ignore Enter).
        press_until(game, ["Return"], lambda: is_credits(game)(game.screenshot()), 10,
                    "the credits after Enter")

        # From the credits into the round, and full screen there too.
        game.press("1")
        game.wait_screen(lambda s: in_round(game, s), 30, "the round")
        game.press("F11")
        wait_for(lambda: showing_size(game, *DESKTOP), 10, "full screen during the round")
        as_size(game, *DESKTOP)
        shot = game.wait_screen(lambda s: in_round(game, s), 10, "the round in full screen")
        game.save_screenshot(shot, "round-fullscreen")
        check(game.alive(), "the game ended")
        check(game.read_stderr().count("cannot switch") == 0, "a switch failed: %s"
              % game.read_stderr())

        # Back in the window, which the library made anew: its close button still ends
        # the game as it should. A press within moments of the switch to full screen
        # is taken for its echo, so it is pressed again until it takes; a switch that
        # took shows long before `patience` is out, so it is not switched back.
        press_until(game, ["alt+Return"], lambda: showing_size(game, 640, 400), 15,
                    "the window after the round", patience=4)
        game.window = game.wait_window()
        out = subprocess.run([CLOSE_REQUEST, game.window], env=game.xenv(), capture_output=True,
                             timeout=10)
        check(out.returncode == 0, "close_request failed: %s" % out.stderr.decode())
        rc = game.wait_exit(15)
        check(rc == 0, "exit code %s after the close request" % rc)




def captured(game, seconds):
    """The loudness of the next `seconds` of captured sound, once it has come."""
    start = audio_mark(game)
    end = start + int(seconds * BYTES_PER_SECOND) // 4 * 4
    wait_for(lambda: audio_mark(game) >= end, seconds + 5, "%.2fs of captured sound" % seconds,
             interval=0.02)
    return loudness(game, start, end)


def listen(game, seconds, settled, what):
    """The loudness of `seconds` of captured sound, from the moment a twentieth of a
    second of it meets `settled`: what the mixer held before a key press plays out
    first."""
    wait_for(lambda: settled(captured(game, 0.05)), 5, what, interval=0)
    return captured(game, seconds)


def heard(level):
    return level > 300


def silent(level):
    return level < 20


def test_mute_silences_the_captured_sound():
    with Game(sound="capture", name="mute") as game:
        press_on_to_title(game, "the title screen")
        playing = listen(game, 1.0, heard, "the title music")
        game.press("m")
        muted = listen(game, 1.0, silent, "silence after M")
        check(is_title(game)(game.screenshot()), "M started a game on the title")
        game.press("m")
        again = listen(game, 1.0, heard, "the music after M again")
        print("loudness: playing %.0f, muted %.0f, unmuted %.0f" % (playing, muted, again))
        check(heard(playing), "the title music was not heard: %.0f" % playing)
        check(silent(muted), "sound while muted: %.0f" % muted)
        check(heard(again), "the music did not come back: %.0f" % again)


if __name__ == "__main__":
    run([test_pause_and_go_on, test_every_stop_fades, test_fullscreen_and_back,
         test_mute_silences_the_captured_sound])

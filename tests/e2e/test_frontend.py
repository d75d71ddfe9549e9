"""The front end in a real window: splash pictures, title, credits, story, the round
and back, with the sound captured through ALSA to check what was heard when."""

import time

from harness import Failure, Game, audio_mark, check, loudness, run, wait_for
from reliability_flow import (CYAN, GREEN, WALK_IN_X, in_round, into_round, is_black,
                              is_credits, is_story, is_title, leave_round, picture, pixels_of,
                              shows_picture, wait_walked_in, window_shot)

BYTES_PER_SECOND = 44100 * 4  # the capture: 16-bit stereo at 44100 Hz
BLACK_PAUSE = 1.0  # seconds of black between the story and the round


def back_to_title(game):
    """Esc out of the round; the held Esc must not end the title screen as well."""
    leave_round(game)
    shot = game.wait_screen(is_title(game), 20, "the title screen after the round")
    time.sleep(0.5)
    check(game.alive(), "the Esc that ended the round also ended the title screen")
    return shot


def watch_black_pause(game, timeout=20):
    """Quick captures of the window from the story to the round. The last story frame
    seen comes before the pause and the first round frame after it: from the start of
    the one capture to the end of the other is at least the pause however slow the
    captures are (a round frame can appear while its capture is under way); black must
    show between."""
    story, black = is_story(game), is_black(game)
    last_story = black_seen = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check(game.alive(), "game exited during the story")
        taken = time.monotonic()
        shot = window_shot(game)
        done = time.monotonic()
        if story(shot):
            last_story, black_seen = taken, None
        elif black(shot):
            black_seen = black_seen or taken
        elif last_story is not None and in_round(game, shot):
            check(black_seen is not None, "no black between the story and the round")
            gap = done - last_story
            print("story to round: %.2fs, black first seen %.2fs after the story"
                  % (gap, black_seen - last_story))
            check(gap >= BLACK_PAUSE, "only %.2fs from the story to the round" % gap)
            return
    raise Failure("no story and then the round within %ds" % timeout)




def seconds(n):
    return int(n * BYTES_PER_SECOND) // 4 * 4


def test_full_flow_with_sound():
    with Game(sound="capture", name="frontend") as game:
        launched = time.monotonic()
        hastemoot = picture(game, "hastemoot.pcx")
        title_pic = picture(game, "title.pcx")

        shot = game.wait_screen(shows_picture(game, hastemoot), 20, "the first splash picture")
        print("first splash seen %.2fs after the window appeared" % (time.monotonic() - launched))
        game.save_screenshot(shot, "splash-hastemoot")
        time.sleep(0.5)
        check(shows_picture(game, hastemoot)(game.screenshot()), "first splash left without a key")
        game.press("space")
        shot = game.wait_screen(shows_picture(game, title_pic), 20, "the second splash picture")
        game.save_screenshot(shot, "splash-title")
        splash_mark = audio_mark(game)
        game.press("Return")

        shot = game.wait_screen(is_title(game), 20, "the title screen")
        game.save_screenshot(shot, "title")
        title_mark = audio_mark(game)
        time.sleep(1.5)
        game.press("x")

        shot = game.wait_screen(is_credits(game), 20, "the credits screen")
        game.save_screenshot(shot, "credits")
        credits_mark = audio_mark(game)
        # Letters, Space and other digits are read and ignored (Esc goes back to the title).
        for key in ("a", "space", "3"):
            game.press(key)
        time.sleep(1.0)
        check(is_credits(game)(game.screenshot()), "the credits screen took a key other than 1 or 2")
        credits_end = audio_mark(game)
        game.press("2")

        shot = game.wait_screen(is_story(game), 10, "the story screen")
        game.save_screenshot(shot, "story")
        story_mark = audio_mark(game)
        time.sleep(1.5)
        story_end = audio_mark(game)
        # 330 ticks of story, then a second of black before the round.
        watch_black_pause(game)
        game.save_screenshot(game.screenshot(), "round")

        # Esc leaves the round for the title, where Esc ends the program.
        back_to_title(game)
        game.press("Escape")
        rc = game.wait_exit(15)
        check(rc == 0, "exit code %s" % rc)

        # Nothing sounds under the splash pictures; the title music plays until its key
        # is pressed, which stops it; the start jingle plays under the story.
        splash = loudness(game, seconds(0.3), splash_mark)
        title = loudness(game, title_mark + seconds(0.3), title_mark + seconds(1.3))
        credits = loudness(game, credits_mark + seconds(0.3), credits_end)
        story = loudness(game, story_mark + seconds(0.2), story_end)
        print("loudness: splash %.0f, title %.0f, credits %.0f, story %.0f"
              % (splash, title, credits, story))
        check(splash < 20, "sound under the splash pictures: %.0f" % splash)
        check(title > 300, "the title music was not heard: %.0f" % title)
        check(credits < 20, "the title music went on after its key: %.0f" % credits)
        check(story > 300, "the start jingle was not heard: %.0f" % story)


def test_key_during_start_up_ends_the_first_splash():
    """A key pressed while the media still load ends the first splash picture at once.
    The window is captured while the key is down: only when the first picture is not
    up yet was the key an early one. A start where it already was is tried again."""
    for attempt in range(1, 4):
        with Game(sound="null", name="early-key") as game:
            first_pic = shows_picture(game, picture(game, "hastemoot.pcx"))
            title_pic = shows_picture(game, picture(game, "title.pcx"))
            # The window takes keys only once the library has set it up, which ends with
            # the window at its full size; a key sent before that is lost in the X server.
            wait_for(lambda: "640x400" in game.xdotool("getwindowgeometry", game.window), 10,
                     "the window at its full size", interval=0.01)
            game.keydown("Return")
            try:
                early = not first_pic(window_shot(game))
                time.sleep(0.08)
            finally:
                game.keyup("Return")
            if not early:
                print("attempt %d: the first splash was up before the key" % attempt)
                continue
            print("attempt %d: the key went in before the first splash" % attempt)
            game.wait_screen(title_pic, 20, "the second splash picture")
            # The second picture waits for a fresh key.
            time.sleep(1.0)
            check(title_pic(game.screenshot()),
                  "the second splash picture did not wait for its own key")
            game.press("Return")
            game.wait_screen(is_title(game), 20, "the title screen")
            return
    raise Failure("the first splash picture was up before the key in every attempt")


def test_second_game_after_a_one_player_game_brings_player_two_back():
    with Game(sound="none", name="one-player") as game:
        for name in ("hastemoot.pcx", "title.pcx"):
            game.wait_screen(shows_picture(game, picture(game, name)), 20, name)
            game.press("Return")
        game.wait_screen(is_title(game), 20, "the title screen")
        game.press("Return")
        game.wait_screen(is_credits(game), 20, "the credits screen")
        # The credits take the character typed: Shift with the digits types '!' and '@'
        # here, which choose nothing.
        for keys in (["shift+1"], ["shift+2"]):
            game.press(*keys)
        time.sleep(0.8)  # a choice would have left the credits by now
        check(is_credits(game)(game.screenshot()), "Shift+1 or Shift+2 chose a game")
        game.press("1")
        # Both characters float in their bubbles even in a one-player game.
        game.wait_screen(is_story(game), 10, "the story screen with both characters")
        watch_black_pause(game)
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        check(not pixels_of(game, game.screenshot(), CYAN), "player two shows in a one-player round")
        back_to_title(game)
        game.press("Return")
        shot = game.wait_screen(is_credits(game), 20, "the credits screen again")
        # The second character, hidden in the one-player round, stands beside its row
        # (its walk cell spans x 80 to 99, y 72 to 88). The starfield's dots are cyan too,
        # but only ever at 2 and 3 modulo 8 both ways.
        check(any(game.logical_pixel(shot, x, y) == CYAN for x in range(80, 100)
                  for y in range(72, 89) if not (x % 8 in (2, 3) and y % 8 in (2, 3))),
              "the second character is missing on the credits screen")
        # A two-player game now: both characters walk in to their places.
        check(into_round(game, "2") is not None, "the game ended before the second round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        wait_walked_in(game, CYAN, WALK_IN_X[1])
        back_to_title(game)
        game.press("Escape")
        check(game.wait_exit(15) == 0, "exit code %s" % game.proc.returncode)


if __name__ == "__main__":
    run([test_full_flow_with_sound, test_key_during_start_up_ends_the_first_splash,
         test_second_game_after_a_one_player_game_brings_player_two_back])

"""The front end in a real window: splash pictures, title, credits, story, the round
and back, with the sound captured through ALSA to check what was heard when."""

import os
import subprocess
import time

from harness import Game, check, parse_ppm, run, wait_for

GREEN = (68, 204, 68)
CYAN = (0, 255, 204)
YELLOW = (255, 255, 0)
DARK_RED = (153, 0, 0)
DARK_BLUE = (17, 0, 153)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

BYTES_PER_SECOND = 44100 * 4  # the capture: 16-bit stereo at 44100 Hz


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


def leave_round(game):
    """Holds Esc until the title is back (the round takes it only once its walk-in is
    over). The title clears the key buffer, so the held Esc must not end the game."""
    game.keydown("Escape")
    try:
        shot = game.wait_screen(is_title(game), 20, "the title screen after the round")
    finally:
        game.keyup("Escape")
    time.sleep(0.5)
    check(game.alive(), "the Esc that ended the round also ended the title screen")
    return shot


def wait_black_pause(game):
    """The second of black after the story, polled as fast as screenshots come."""
    def attempt():
        check(game.alive(), "game exited during the story")
        return is_black(game)(game.screenshot())
    wait_for(attempt, 10, "the black pause after the story", interval=0.01)


def is_black(game):
    return lambda shot: all(game.logical_pixel(shot, x, y) == BLACK
                            for x in range(0, 320, 8) for y in range(0, 200, 8))


def audio_mark(game):
    return os.path.getsize(game.capture_path) if os.path.exists(game.capture_path) else 0


def loudness(game, start, end):
    """Mean absolute sample value of the captured audio between two byte offsets."""
    samples = game.captured_audio()[start // 2:end // 2]
    check(samples, "no audio captured between %d and %d" % (start, end))
    return sum(abs(s) for s in samples) / len(samples)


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
        # Letters, Esc and Space are read and ignored.
        for key in ("a", "Escape", "space", "3"):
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
        wait_black_pause(game)
        shot = game.wait_screen(lambda s: not is_black(game)(s) and not is_story(game)(s), 10,
                                "the round")
        game.save_screenshot(shot, "round")

        # Esc leaves the round for the title, where Esc ends the program.
        leave_round(game)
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
    with Game(sound="null", name="early-key") as game:
        # Pressed while media is still loading. The window takes keys only once the
        # library has set it up, which ends with the window at its full size; a key
        # sent before that is lost in the X server, not in the game.
        wait_for(lambda: "640x400" in game.xdotool("getwindowgeometry", game.window), 10,
                 "the window at its full size", interval=0.01)
        game.press("Return", hold=0.08)
        title_pic = picture(game, "title.pcx")
        game.wait_screen(shows_picture(game, title_pic), 20, "the second splash picture")
        # The second picture waits for a fresh key.
        time.sleep(1.0)
        check(shows_picture(game, title_pic)(game.screenshot()),
              "the second splash picture did not wait for its own key")
        game.press("Return")
        game.wait_screen(is_title(game), 20, "the title screen")


def test_one_player_game_shows_both_characters_then_second_is_back_on_credits():
    with Game(sound="none", name="one-player") as game:
        for name in ("hastemoot.pcx", "title.pcx"):
            game.wait_screen(shows_picture(game, picture(game, name)), 20, name)
            game.press("Return")
        game.wait_screen(is_title(game), 20, "the title screen")
        game.press("Return")
        game.wait_screen(is_credits(game), 20, "the credits screen")
        game.press("1")
        # Both characters float in their bubbles even in a one-player game.
        game.wait_screen(is_story(game), 10, "the story screen with both characters")
        wait_black_pause(game)
        game.wait_screen(lambda s: not is_black(game)(s), 10, "the round")
        leave_round(game)
        game.press("Return")
        shot = game.wait_screen(is_credits(game), 20, "the credits screen again")
        # The second character, hidden in the one-player round, stands beside its row.
        check(any(game.logical_pixel(shot, x, y) == CYAN for x in range(80, 100)
                  for y in range(72, 89)), "the second character is missing on the credits screen")


if __name__ == "__main__":
    run([test_full_flow_with_sound, test_key_during_start_up_ends_the_first_splash,
         test_one_player_game_shows_both_characters_then_second_is_back_on_credits])

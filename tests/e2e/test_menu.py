"""The game's own menu in a real window with real keys: F1 on the title and back, the
options written back into settings.ini and played with after a restart, a taken key
and a settings file that cannot be written, a pad alone, and a game on two machines
joined by typing its address."""

import contextlib
import os
import time

from harness import Failure, Game, Xvfb, check, run, wait_for
from reliability_flow import (CYAN, GREEN, WALK_IN_X, band_has, in_round, into_round,
                              is_credits, is_title, keep_shot, leave_round, moved_by, pixels_of,
                              press_on_to_title, quit_from_front, wait_walked_in, watch_boxes)
from test_network import (free_udp_port, is_notice, is_waiting, notice_then_title,
                          quit_cleanly, wait_shows)
from test_pads import AXIS_FULL, JS_EVENT_AXIS, pad_game

YELLOW = (255, 255, 0)
WHITE = (255, 255, 255)
MAGENTA = (204, 0, 204)
DARK_BLUE = (17, 0, 153)
BUBBLE_RIM = (100, 190, 240)


def is_a_menu_page(game, shot):
    """Any page of the menu: its name in yellow between two blue rules."""
    return (band_has(game, shot, 8, YELLOW)
            and all(game.logical_pixel(shot, x, y) == DARK_BLUE for x in (24, 160, 296)
                    for y in (24, 27)))


def heading_from(game, shot, x):
    """The page's name starts left of x: the names are centred, so a longer one does.
    (Yellow, like white and magenta, is no colour of the starfield's, which has the
    entries' cyan.)"""
    return band_has(game, shot, 8, YELLOW, 0, x)


def is_menu(game):
    """The menu's first page: the short name MENU, its hint in magenta under the
    entries."""
    return lambda shot: (is_a_menu_page(game, shot) and band_has(game, shot, 160, MAGENTA)
                         and not heading_from(game, shot, 140))


def is_two_machines(game):
    """TWO MACHINES: a list (its hint in magenta) under a name from x 112."""
    return lambda shot: (is_a_menu_page(game, shot) and band_has(game, shot, 160, MAGENTA)
                         and heading_from(game, shot, 116) and not heading_from(game, shot, 108))


def is_options(game):
    """OPTIONS at its top: the KEYS heading in yellow over the rows."""
    return lambda shot: is_a_menu_page(game, shot) and band_has(game, shot, 32, YELLOW, 0, 100)


def refused_on_screen(game):
    """A refusal: yellow under the rows, where the page's hint is magenta."""
    return lambda shot: is_a_menu_page(game, shot) and band_has(game, shot, 176, YELLOW)


def shows(game, test, what, timeout=15):
    try:
        return game.wait_screen(test, timeout, what)
    except Failure as e:
        raise Failure("%s; screenshot %s; stderr %r" % (e, keep_shot(game, what),
                                                         game.read_stderr()[-500:]))


def press_keys(game, *keys):
    """Each key in turn, with time for the game to take each one (a tick is 17 ms)."""
    for k in keys:
        game.press(k)
        time.sleep(0.15)


def open_menu(game):
    press_on_to_title(game, "the title")
    game.press("F1")
    return shows(game, is_menu(game), "the menu after F1")


def open_options(game):
    open_menu(game)
    press_keys(game, "Down", "Down", "Return")
    return shows(game, is_options(game), "OPTIONS")


def test_f1_opens_the_menu_and_esc_comes_back():
    with Game(name="menu-f1", sound="none") as game:
        open_menu(game)
        time.sleep(0.5)
        check(not is_credits(game)(game.screenshot()), "F1 started a game")
        game.press("Escape")
        shot = shows(game, is_title(game), "the title after Esc in the menu")
        check(band_has(game, shot, 156, CYAN), "the title's line naming the menu key")
        check(game.alive(), "Esc in the menu also ended the title")
        # TWO MACHINES, HOST A GAME: the host's waiting screen; Esc gives up back into
        # the menu, on the page it came from.
        game.press("F1")
        shows(game, is_menu(game), "the menu again")
        press_keys(game, "Down", "Down", "Down", "Return", "Return")
        shows(game, is_waiting(game), "the host's waiting screen from the menu")
        game.press("Escape")
        shows(game, is_two_machines(game), "TWO MACHINES after giving up")
        press_keys(game, "Escape")
        shows(game, is_menu(game), "the menu after TWO MACHINES")
        # QUIT, the menu's last entry, ends the game.
        press_keys(game, "Down", "Down", "Return")
        rc = game.wait_exit(15)
        check(rc == 0, "QUIT: exit code %s, stderr %r" % (rc, game.read_stderr()))


# A settings.ini of the player's own: comments, CRLF ends, a section the game does not
# know, an entry twice, no final line end.
PLAYER_SETTINGS_TAIL = ("# my own notes\r\n[keys]\r\n# blow\r\np1_blow = RSHIFT\r\n"
                        "p1_blow = X\r\n\r\n[mine]\r\nanswer = 42")


def game_with_own_settings(name, env=None):
    """A game (not started yet) whose settings.ini ends with the player's own lines, and
    the file's bytes as they stand."""
    game = Game(name=name, sound="none", env=env)
    with open(game.path("settings.ini"), "a", newline="") as f:
        f.write(PLAYER_SETTINGS_TAIL)
    return game, open(game.path("settings.ini"), "rb").read()


def blows_with(game, key):
    """In a one-player round, the key blows a bubble."""
    check(into_round(game, "1") is not None, "the game ended before the round")
    wait_walked_in(game, GREEN, WALK_IN_X[0])
    check(not pixels_of(game, game.screenshot(), BUBBLE_RIM), "a bubble before any blow")

    def bubble():
        game.press(key, hold=0.1)
        return pixels_of(game, game.screenshot(), BUBBLE_RIM)
    wait_for(bubble, 10, "a bubble blown with %s" % key, interval=0.3)


def test_options_blow_on_space_written_back_and_played_after_a_restart():
    game, before = game_with_own_settings("menu-options")
    with game:
        open_options(game)
        # Player one's blow: the fifth row. Up is player one's jump: refused, named.
        press_keys(game, "Down", "Down", "Down", "Down", "Return", "Up")
        shows(game, refused_on_screen(game), "Up refused for player one's blow")
        press_keys(game, "space")
        shows(game, lambda shot: not band_has(game, shot, 176, YELLOW), "Space taken")
        game.press("Escape")
        shows(game, is_menu(game), "the menu after OPTIONS")
        after = open(game.path("settings.ini"), "rb").read()
        want = before.replace(b"p1_blow = RSHIFT\r\n", b"p1_blow = SPACE\r\n", 1)
        check(after == want, "settings.ini written as %r, not %r" % (after, want))
        game.press("Escape")
        shows(game, is_title(game), "the title")
        quit_from_front(game)
        kept = after
    with Game(name="menu-restarted", sound="none", settings_text=kept.decode()) as game:
        blows_with(game, "space")
        leave_round(game)


def test_unwritable_settings_are_one_line_and_the_choice_holds():
    # The settings file is a link to one whose name is the longest a folder takes: no
    # temporary file can be made beside it, for root too.
    game = Game(name="menu-unwritable", sound="none")
    long_name = "s" * 255
    os.rename(game.path("settings.ini"), game.path(long_name))
    os.symlink(long_name, game.path("settings.ini"))
    with game:
        open_options(game)
        press_keys(game, "Down", "Down", "Down", "Down", "Return", "space")
        game.press("Escape")
        shows(game, lambda shot: is_menu(game)(shot) and band_has(game, shot, 176, YELLOW),
              "the line saying settings.ini cannot be written")
        lines = [l for l in game.read_stderr().splitlines() if "cannot be written" in l]
        check(len(lines) == 1, "one line on stderr, not %r" % game.read_stderr())
        check(os.path.islink(game.path("settings.ini")), "the link was replaced")
        press_keys(game, "Up", "Up", "Return")  # PLAY: on to the credits, Space still blows
        blows_with(game, "space")
        leave_round(game)


def test_game_killed_while_saving_leaves_the_old_file_whole():
    lib = os.environ.get("PLUFFET_HELD_RENAME_LIB", "")
    check(os.path.exists(lib), "no held_rename library at %r" % lib)
    env = {"LD_PRELOAD": lib}
    if os.environ.get("ASAN_OPTIONS"):
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    game, before = game_with_own_settings("menu-killed", env)
    marker = os.path.join(game.root, "saving")
    game.extra_env["PLUFFET_HELD_RENAME"] = marker
    with game:
        open_options(game)
        press_keys(game, "Down", "Down", "Down", "Down", "Return", "space")
        game.press("Escape")
        wait_for(lambda: os.path.exists(marker), 15, "the save held before its rename")
        temp = os.path.join(game.run_dir, open(marker).read().strip())
        written = open(temp, "rb").read()
        check(b"p1_blow = SPACE" in written, "the new text is not written in full: %r" % written)
        game.proc.kill()
        game.proc.wait(10)
        check(open(game.path("settings.ini"), "rb").read() == before,
              "settings.ini changed by a game killed while saving")


def test_pad_alone_reaches_options_and_back():
    game, pads = pad_game("menu-pad")
    with game:
        for pad in pads:
            pad.connect()
        press_on_to_title(game, "the title")
        pads[0].press(6)  # Back
        shows(game, is_menu(game), "the menu from the pad's Back")
        for _ in range(2):
            pads[0].event(JS_EVENT_AXIS, 1, AXIS_FULL)  # the stick down, and back
            time.sleep(0.15)
            pads[0].event(JS_EVENT_AXIS, 1, 0)
            time.sleep(0.15)
        pads[0].press(0)
        shows(game, is_options(game), "OPTIONS from the pad")
        pads[0].press(1)
        shows(game, is_menu(game), "the menu after button 1")
        pads[0].press(1)
        shows(game, is_title(game), "the title after button 1")


def is_recorded_rounds(game):
    """RECORDED ROUNDS: the name from x 100."""
    return lambda shot: (is_a_menu_page(game, shot) and heading_from(game, shot, 104)
                         and not heading_from(game, shot, 96))


def test_recorded_rounds_lists_the_round_just_played_and_plays_it_whole():
    with Game(name="menu-rounds", sound="none") as game:
        check(into_round(game, "1") is not None, "the game ended before the round")
        wait_walked_in(game, GREEN, WALK_IN_X[0])
        game.hold(["Left"], 0.5)
        game.press("Right_Shift")
        leave_round(game)
        shows(game, is_title(game), "the title after the round")
        kept = os.listdir(game.path("rounds"))
        check(len(kept) == 1 and kept[0].endswith("-one-keyboard.rec"), "kept: %s" % kept)
        game.press("F1")
        shows(game, is_menu(game), "the menu")
        press_keys(game, "Down", "Down", "Down", "Down", "Return")
        shows(game, lambda shot: is_recorded_rounds(game)(shot) and band_has(game, shot, 40, WHITE),
              "the round just played, listed")
        game.press("Return")
        shows(game, lambda shot: in_round(game, shot), "the kept round played back")
        shows(game, lambda shot: is_recorded_rounds(game)(shot) and band_has(game, shot, 176, WHITE),
              "back on the list, the round played to its end as recorded", timeout=60)
        check("went apart" not in game.read_stderr(), game.read_stderr())
        # Delete twice removes it.
        press_keys(game, "Delete")
        check(os.listdir(game.path("rounds")) == kept, "one Delete removed the round")
        press_keys(game, "Delete")
        wait_for(lambda: not os.listdir(game.path("rounds")), 5, "the round removed")


def join_from_menu(game, address):
    open_menu(game)
    press_keys(game, "Down", "Down", "Down", "Return", "Down", "Return")
    shows(game, lambda shot: is_a_menu_page(game, shot) and band_has(game, shot, 124, WHITE),
          "the join line")
    for _ in range(30):
        game.press("BackSpace", hold=0.03)
    game.xdotool("type", "--window", game.window, "--delay", "80", address)
    time.sleep(0.3)
    game.press("Return")


def test_join_a_game_typed_in_the_menu():
    port = free_udp_port()
    with contextlib.ExitStack() as stack:
        xa, xb = Xvfb(), Xvfb()
        for x in (xa, xb):
            stack.callback(x.stop)
        host = stack.enter_context(Game(name="menu-host", sound="none", xvfb=xa,
                                        args=["--host", port]))
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        # The name that cannot be found below is answered on this machine, by a stand-in
        # for the name server: the test sends nothing past the loopback.
        no_dns = os.environ.get("PLUFFET_NO_DNS_LIB", "")
        check(os.path.exists(no_dns), "no no_dns library at %r" % no_dns)
        env = {"LD_PRELOAD": no_dns}
        if os.environ.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        joiner = stack.enter_context(Game(name="menu-joiner", sound="none", xvfb=xb, env=env))
        join_from_menu(joiner, "127.0.0.1:%d" % port)
        for game in (host, joiner):
            wait_shows(game, lambda shot, g=game: in_round(g, shot), 40, "the round")
        two = wait_walked_in(host, CYAN, WALK_IN_X[1])
        joiner.keydown("Left")
        try:
            watch_boxes(host, [CYAN], moved_by(two, -8), 10, "player two walking left")
        finally:
            joiner.keyup("Left")
        leave_round(joiner)
        for game in (host, joiner):
            wait_shows(game, is_title(game), 15, "the title after the round")
        check(open(joiner.path("recent-joins.txt")).read() == "127.0.0.1:%d\n" % port,
              "the address joined is kept")
        quit_cleanly(host)
        # A name that cannot be found is refused on screen, then the title.
        join_from_menu(joiner, "no-such-host.invalid")
        notice_then_title(joiner, "cannot be found", 30)
        quit_cleanly(joiner)


if __name__ == "__main__":
    run([test_f1_opens_the_menu_and_esc_comes_back,
         test_options_blow_on_space_written_back_and_played_after_a_restart,
         test_unwritable_settings_are_one_line_and_the_choice_holds,
         test_game_killed_while_saving_leaves_the_old_file_whole,
         test_pad_alone_reaches_options_and_back,
         test_recorded_rounds_lists_the_round_just_played_and_plays_it_whole,
         test_join_a_game_typed_in_the_menu])

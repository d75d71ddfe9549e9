"""A game on two machines, each game under its own X server, on loopback: one hosts
(--host PORT), the other joins (--join 127.0.0.1:PORT), directly or through a relay that
delays, jitters, loses and reorders packets. Both record the round with --record and
the recordings must be the same byte for byte; each prints how many ticks it waited
or stepped again. Then what ends a game otherwise: a peer killed or stopped, a join
where nobody hosts, a second joiner, junk packets and another level.

NETWORK_SOAK_SECONDS plays the relay's round that long (make soak: 3 minutes, through
the hurry-up); otherwise it plays RELAY_SECONDS. --soak plays that round alone, then
the same round straight on loopback, then a round in the lockstep mode.
"""

import contextlib
import os
import random
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from harness import Failure, Game, Xvfb, check, run, run_together, stop_process, wait_for
from recordings import Recorded
from reliability_flow import (BLACK, CYAN, GREEN, WALK_IN_X, WHITE, YELLOW, band_has, exited,
                              in_round, is_title, keep_shot, leave_round, moved_by,
                              quit_from_front, wait_walked_in, watch_boxes)
from test_commands import paused_shown
from udp_relay import Relay

RELAY_SECONDS = 20
# What each player does through the relay's round, with the machine's player-one keys:
# (keys held together, seconds).
ROUTINE = [
    (["Right"], 0.6), (["Shift_R"], 0.15), (["Up"], 0.15), (["Left"], 0.8),
    (["Down"], 0.15), (["Up", "Right"], 0.4), (["Shift_R", "Left"], 0.5), (["Up"], 0.15),
]


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        p = s.getsockname()[1]
    return p


# --- what the screens of a game on two machines show ----------------------------------

def is_waiting(game):
    """The host's wait: its yellow line, the port in white, this machine's addresses in
    green and "PRESS ESC TO GIVE UP" at the bottom."""
    return lambda shot: (band_has(game, shot, 32, YELLOW) and band_has(game, shot, 56, WHITE)
                         and band_has(game, shot, 96, GREEN) and band_has(game, shot, 176, WHITE))


def is_connecting(game):
    """The joiner's call: its yellow line and the address in cyan."""
    return lambda shot: band_has(game, shot, 56, YELLOW) and band_has(game, shot, 80, CYAN)


def is_notice(game):
    """The notice: yellow lines in the middle of a black screen."""
    return lambda shot: (band_has(game, shot, 88, YELLOW)
                         and not band_has(game, shot, 176, WHITE)
                         and game.logical_pixel(shot, 300, 19) == BLACK)


def is_round(game):
    return lambda shot: in_round(game, shot)


def wait_shows(game, test, timeout, what):
    try:
        return game.wait_screen(test, timeout, "%s: %s" % (game.name, what))
    except Failure as e:
        raise Failure("%s; stderr %r; screenshot %s" % (e, game.read_stderr()[-500:],
                                                        keep_shot(game, what)))


def notice_then_title(games, text, timeout=15):
    """The notice on each game (each looked for in a thread of its own: it shows for two
    seconds), its line on stderr when asked, then the title by itself."""
    games = games if isinstance(games, list) else [games]
    failures = []

    def watch(game):
        try:
            def showing():
                check(game.alive(), "%s ended: %s" % (game.name, game.read_stderr()))
                return is_notice(game)(game.screenshot())
            wait_for(showing, timeout, "the notice on %s" % game.name, interval=0.05)
        except Exception as e:  # reported below, from the test's thread
            failures.append(e)
    threads = [threading.Thread(target=watch, args=(g,)) for g in games]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]
    for game in games:
        if text:
            try:
                wait_for(lambda: text in game.read_stderr(), 5, "the line")
            except Failure:
                raise Failure("no %r on %s's stderr: %r" % (text, game.name, game.read_stderr()))
        wait_shows(game, is_title(game), 10, "the title after the notice")


def quit_cleanly(game):
    try:
        quit_from_front(game)
    except Failure as e:
        raise Failure("%s: %s" % (game.name, e))
    check(game.proc.returncode == 0, "%s exit code %s" % (game.name, game.proc.returncode))


def both_in_round(host, joiner, timeout=40):
    for game in (host, joiner):
        wait_shows(game, is_round(game), timeout, "the round")


def network_report(game):
    """The line the game prints after a round on two machines."""
    found = wait_for(lambda: re.search(r"network round: .*", game.read_stdout()), 10,
                     "%s's network round report" % game.name)
    return found.group(0)


def play_routine(game, seconds, failures, routine=ROUTINE):
    try:
        end = time.monotonic() + seconds
        i = 0
        while time.monotonic() < end:
            check(not exited(game), "%s ended (exit %s)" % (game.name, game.proc.returncode))
            keys, hold = routine[i % len(routine)]
            game.hold(keys, hold)
            time.sleep(0.12)
            i += 1
    except Exception as e:  # reported by the test's own thread
        failures.append(e)


def play_both(host, joiner, seconds, routines=(ROUTINE, ROUTINE)):
    failures = []
    threads = [threading.Thread(target=play_routine, args=(g, seconds, failures, r))
               for g, r in zip((host, joiner), routines)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]


def same_recordings(host, joiner):
    paths = [g.path("net.rec") for g in (host, joiner)]
    for p in paths:
        wait_for(lambda: os.path.exists(p), 10, p)
    data = [open(p, "rb").read() for p in paths]
    check(data[0] == data[1], "the two machines' recordings differ (%d and %d bytes)"
          % (len(data[0]), len(data[1])))
    recorded = Recorded(paths[0])
    check(recorded.players == 2, "a network round records two players")
    # Each machine also keeps the round, without --record, as the same bytes.
    for game, recording in zip((host, joiner), data):
        folder = game.path("rounds")
        kept = lambda: [n for n in os.listdir(folder) if n.endswith(".rec")] \
            if os.path.isdir(folder) else []
        wait_for(kept, 10, "a kept round in %s" % folder)
        names = kept()
        check(len(names) == 1 and names[0].endswith("-two-machines.rec"), "kept: %s" % names)
        with open(os.path.join(folder, names[0]), "rb") as f:
            check(f.read() == recording, "the kept round differs from --record's")
    return recorded


def send_junk(port, count=300):
    """Packets of random bytes and lengths, and some that look like the start of a
    real packet, to the host's port from a stranger."""
    rng = random.Random(7)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for i in range(count):
            size = rng.choice([0, 1, 2, 4, 8, 12, 40, 300, 1400])
            data = bytes(rng.randrange(256) for _ in range(size))
            if i % 3 == 0 and size >= 4:
                data = b"\xff\xff" + data[2:]
            s.sendto(data, ("127.0.0.1", port))


@contextlib.contextmanager
def junk_stream(port, per_second=500):
    """A stranger sending empty datagrams and ones longer than any game's to the port,
    all the while: each read of the game's socket used to stop at the first of them."""
    stop = threading.Event()

    def send():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            big = bytes(5000)
            i = 0
            while not stop.is_set():
                s.sendto(b"" if i % 2 else big, ("127.0.0.1", port))
                i += 1
                if i % 10 == 0:
                    time.sleep(10.0 / per_second)
    thread = threading.Thread(target=send)
    thread.start()
    try:
        yield
    finally:
        stop.set()
        thread.join()


JUNK_LINE = "datagrams no game sends (empty, or longer than any) come from 127.0.0.1:"


# --- the tests -------------------------------------------------------------------------

def test_round_on_loopback():
    """Host and joiner straight on loopback: junk packets while the host waits, and a
    stream of empty and oversized datagrams through the round (one line says so), the
    joiner's keys move player two on the host's screen and the host's player one on the
    joiner's, a second joiner is turned away, Esc on the host ends the round on both,
    and both recordings are the same."""
    port = free_udp_port()
    with contextlib.ExitStack() as stack:
        xa, xb, xc = (Xvfb() for _ in range(3))
        for x in (xa, xb, xc):
            stack.callback(x.stop)
        host = stack.enter_context(Game(name="host", sound="none", xvfb=xa,
                                        args=["--host", port, "--record", "net.rec"]))
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        send_junk(port)
        check(host.alive(), "the host ended after junk packets")
        joiner = stack.enter_context(Game(name="joiner", sound="none", xvfb=xb,
                                          args=["--join", "127.0.0.1:%d" % port,
                                                "--record", "net.rec"]))
        stack.enter_context(junk_stream(port))
        both_in_round(host, joiner)
        # Another machine joining now is turned away; the two play on.
        third = stack.enter_context(Game(name="third", sound="none", xvfb=xc,
                                         args=["--join", "127.0.0.1:%d" % port]))
        notice_then_title(third, "already has its second player")
        quit_cleanly(third)
        one = wait_walked_in(host, GREEN, WALK_IN_X[0])
        two = wait_walked_in(host, CYAN, WALK_IN_X[1])
        # The joiner's own player-one keys walk player two, seen on the host...
        joiner.keydown("Left")
        try:
            watch_boxes(host, [CYAN], moved_by(two, -8), 10, "player two walking left")
        finally:
            joiner.keyup("Left")
        # ...and the host's walk player one, seen on the joiner's screen.
        host.keydown("Right")
        try:
            watch_boxes(joiner, [GREEN], moved_by(one, 8), 10, "player one walking right")
        finally:
            host.keyup("Right")
        # Pause on either machine pauses both, and either goes on.
        host.press("p")
        wait_shows(joiner, lambda shot: paused_shown(joiner, shot), 10, "PAUSED from the host")
        joiner.press("p")
        wait_shows(host, lambda shot: not paused_shown(host, shot), 10, "going on from the joiner")
        send_junk(port, 100)
        check(host.read_stderr().count(JUNK_LINE) == 1,
              "the host's stderr on junk: %r" % host.read_stderr()[-500:])
        leave_round(host)
        wait_shows(joiner, is_title(joiner), 10, "the title after the host's Esc")
        wait_shows(host, is_title(host), 10, "the title")
        recorded = same_recordings(host, joiner)
        print("loopback: %d ticks recorded; host %s; joiner %s"
              % (len(recorded.ticks), network_report(host), network_report(joiner)))
        quit_cleanly(host)
        quit_cleanly(joiner)


def play_a_long_round(name, link):
    """Both players walk, jump and blow for NETWORK_SOAK_SECONDS (else RELAY_SECONDS),
    the joiner's Esc ends the round, and the two recordings are the same. `link` is the
    relay's settings, or None to join the host's port straight."""
    seconds = int(os.environ.get("NETWORK_SOAK_SECONDS", RELAY_SECONDS))
    port = free_udp_port()
    game_name = name.replace(" ", "-")
    with contextlib.ExitStack() as stack:
        xa, xb = Xvfb(), Xvfb()
        stack.callback(xa.stop)
        stack.callback(xb.stop)
        host = stack.enter_context(Game(name=game_name + "-host", sound="none", xvfb=xa,
                                        args=["--host", port, "--record", "net.rec"]))
        relay = stack.enter_context(Relay(port, **link)) if link is not None else None
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        joiner = stack.enter_context(Game(name=game_name + "-joiner", sound="none", xvfb=xb,
                                          args=["--join", "127.0.0.1:%d"
                                                % (relay.port if relay else port),
                                                "--record", "net.rec"]))
        both_in_round(host, joiner)
        wait_walked_in(host, GREEN, WALK_IN_X[0])
        play_both(host, joiner, seconds)
        leave_round(joiner)
        wait_shows(host, is_title(host), 10, "the title after the joiner's Esc")
        recorded = same_recordings(host, joiner)
        check(len(recorded.ticks) >= seconds * 60, "only %d ticks recorded" % len(recorded.ticks))
        print("%s (%s): %d ticks; host %s; joiner %s"
              % (name, relay.counts if relay else "straight", len(recorded.ticks),
                 network_report(host), network_report(joiner)))
        quit_cleanly(host)
        quit_cleanly(joiner)


def test_round_through_a_long_link():
    """80 ms round trip, jitter, 5% loss and some reordering."""
    play_a_long_round("long link", dict(delay_ms=35, jitter_ms=10, loss=0.05, reorder=0.03))


def test_long_round_on_loopback():
    """The same round straight on loopback, no relay (make soak's)."""
    play_a_long_round("loopback", None)


def test_lockstep_round():
    """[net] mode = lockstep on both machines: nothing is stepped again, and the
    recordings are the same."""
    port = free_udp_port()
    lockstep = "[net]\nmode = lockstep\ninput_delay = 4\n"
    with two_displays() as (xa, xb), \
            Game(name="lock-host", sound="none", xvfb=xa, settings_extra=lockstep,
                 args=["--host", port, "--record", "net.rec"]) as host:
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        with Game(name="lock-joiner", sound="none", xvfb=xb, settings_extra=lockstep,
                  args=["--join", "127.0.0.1:%d" % port, "--record", "net.rec"]) as joiner:
            both_in_round(host, joiner)
            wait_walked_in(host, GREEN, WALK_IN_X[0])
            play_both(host, joiner, 5)
            leave_round(host)
            wait_shows(joiner, is_title(joiner), 10, "the title after the host's Esc")
            same_recordings(host, joiner)
            for game in (host, joiner):
                report = network_report(game)
                check(" 0 stepped again" in report, "%s in lockstep: %s" % (game.name, report))
            print("lockstep: host %s; joiner %s" % (network_report(host), network_report(joiner)))
            quit_cleanly(host)
            quit_cleanly(joiner)


@contextlib.contextmanager
def two_displays():
    with contextlib.ExitStack() as stack:
        displays = Xvfb(), Xvfb()
        for x in displays:
            stack.callback(x.stop)
        yield displays


def test_games_refused():
    """A host that gives up; a join where nobody hosts; a joiner with another level: one
    line on the screen and on stderr of each machine, then the title."""
    with two_displays() as (xa, xb):
        # Esc on the waiting screen ends a game started with --host.
        with Game(name="giving-up", sound="none", xvfb=xa, args=["--host", free_udp_port()]) \
                as host:
            wait_shows(host, is_waiting(host), 20, "the waiting screen")
            host.press("Escape")
            check(host.wait_exit(10) == 0, "Esc on the waiting screen: exit %s"
                  % host.proc.returncode)

        nobody = free_udp_port()
        with Game(name="lonely", sound="none", xvfb=xb,
                  args=["--join", "127.0.0.1:%d" % nobody]) as lonely:
            wait_shows(lonely, is_connecting(lonely), 10, "the connecting screen")
            notice_then_title(lonely, "Nobody hosts a game at 127.0.0.1:%d" % nobody, 20)
            quit_cleanly(lonely)

        port = free_udp_port()
        host = Game(name="level-host", sound="none", xvfb=xa, args=["--host", port])
        joiner = Game(name="level-joiner", sound="none", xvfb=xb,
                      args=["--join", "127.0.0.1:%d" % port])
        level = joiner.path("media/level01.txt")
        lines = open(level).read().split("\n")
        lines[10] = lines[10][:15] + ("1" if lines[10][15] != "1" else "0") + lines[10][16:]
        open(level, "w").write("\n".join(lines))
        with host:
            wait_shows(host, is_waiting(host), 20, "the waiting screen")
            # The refusal comes as soon as the joiner starts: its screen is looked at
            # from then on, before its window is looked for.
            joiner.start(wait_window=False)
            try:
                notice_then_title([host, joiner], "other level files")
                joiner.wait_window()
                quit_cleanly(host)
                quit_cleanly(joiner)
            finally:
                joiner.stop()


def test_joiner_killed():
    """A joiner killed in the round: the host says so and goes back to its title."""
    port = free_udp_port()
    with two_displays() as (xa, xb), \
            Game(name="kill-host", sound="none", xvfb=xa, args=["--host", port]) as host, \
            Game(name="kill-joiner", sound="none", xvfb=xb,
                 args=["--join", "127.0.0.1:%d" % port]) as joiner:
        both_in_round(host, joiner)
        joiner.proc.send_signal(signal.SIGKILL)
        joiner.proc.wait(5)
        notice_then_title(host, None, 15)
        network_report(host)
        quit_cleanly(host)


def test_host_stopped():
    """A host that stops answering (SIGSTOP): the joiner gives up on it after 5 s; the
    host, let go on again, finds itself alone and goes back to its title too."""
    port = free_udp_port()
    with two_displays() as (xa, xb), \
            Game(name="stop-host", sound="none", xvfb=xa, args=["--host", port]) as host, \
            Game(name="stop-joiner", sound="none", xvfb=xb,
                 args=["--join", "127.0.0.1:%d" % port]) as joiner:
        both_in_round(host, joiner)
        host.proc.send_signal(signal.SIGSTOP)
        try:
            stopped = time.monotonic()
            notice_then_title(joiner, None, 15)
            waited = time.monotonic() - stopped
            check(waited >= 4, "the joiner gave up after %.1fs, not 5" % waited)
        finally:
            host.proc.send_signal(signal.SIGCONT)
        wait_shows(host, is_title(host), 20, "the host's title once let go on")
        quit_cleanly(host)
        quit_cleanly(joiner)


def waiting_shown(game):
    """The round's line that it waits for the other's commands: yellow glyphs along the
    middle of the play-field, where the round itself shows no yellow."""
    def test(shot):
        yellow = sum(game.logical_pixel(shot, x, y) == YELLOW
                     for y in range(96, 104, 2) for x in range(16, 240, 2))
        return in_round(game, shot) and yellow > 40
    return test


def silent_joiner(name, then):
    """A joiner of the tests' own plays three seconds of the round, then keeps its link
    alive and sends no commands: the host's round shows that it waits, and `then` says
    how it ends."""
    port = free_udp_port()
    with Game(name=name, sound="none", args=["--host", port]) as host:
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        out_path = os.path.join(host.root, "peer.txt")
        with open(out_path, "w") as out:
            peer = subprocess.Popen([os.environ["PLUFFET_SILENT_PEER"], str(port), "3"],
                                    cwd=host.run_dir, stdout=out, stderr=subprocess.STDOUT)
        try:
            said = lambda what: what in open(out_path).read()
            wait_for(lambda: said("in the round"), 40, "the silent joiner in the round")
            wait_shows(host, is_round(host), 10, "the round")
            check(not waiting_shown(host)(host.screenshot()), "a wait shown while it plays")
            wait_for(lambda: said("silent"), 10, "the joiner falling silent")
            silent_at = time.monotonic()
            wait_shows(host, waiting_shown(host), 10, "WAITING FOR THE OTHER PLAYER")
            then(host, silent_at)
            wait_for(lambda: said("closed"), 10, "the joiner hearing the host go")
        finally:
            stop_process(peer)
        quit_cleanly(host)


def test_probe_before_the_joiner():
    """A stranger that connects and at once leaves, saying nothing, while the host
    waits: the host waits on, and the real joiner after it plays."""
    port = free_udp_port()
    with two_displays() as (xa, xb), \
            Game(name="probed-host", sound="none", xvfb=xa, args=["--host", port]) as host:
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        probe = subprocess.run([os.environ["PLUFFET_SILENT_PEER"], str(port), "probe"],
                               cwd=host.run_dir, capture_output=True, text=True, timeout=30)
        check(probe.stdout == "probed\n", "the probe: %r %r" % (probe.stdout, probe.stderr))
        # The host takes the probe's leaving within a tick or two; it goes on waiting
        # through every look of the next three seconds.
        until = time.monotonic() + 3
        while time.monotonic() < until:
            if not is_waiting(host)(host.screenshot()):
                raise Failure("the host left its wait after the probe: %s"
                              % keep_shot(host, "probe"))
        with Game(name="probed-joiner", sound="none", xvfb=xb,
                  args=["--join", "127.0.0.1:%d" % port]) as joiner:
            both_in_round(host, joiner)
            leave_round(host)
            wait_shows(joiner, is_title(joiner), 10, "the title after the host's Esc")
            quit_cleanly(joiner)
        wait_shows(host, is_title(host), 10, "the title")
        quit_cleanly(host)


def test_silent_joiner_is_given_up():
    def gives_up(host, silent_at):
        notice_then_title(host, None, 15)
        waited = time.monotonic() - silent_at
        # The round steps on for a second of ticks it predicts, then five seconds.
        check(4 <= waited <= 12, "the round gave up %.1fs after the joiner fell silent" % waited)
    silent_joiner("silent-given-up", gives_up)


def test_silent_joiner_esc_leaves():
    def leaves(host, _):
        host.press("Escape")
        wait_shows(host, is_title(host), 5, "the title at once after Esc")
    silent_joiner("silent-esc", leaves)


if __name__ == "__main__":
    # The lockstep mode plays in make soak only: a sixth pair of games at once in make
    # test would crowd the machine's two cores.
    if "--soak" in sys.argv:
        run([test_round_through_a_long_link, test_long_round_on_loopback, test_lockstep_round])
    run_together([test_round_through_a_long_link, test_round_on_loopback, test_joiner_killed,
                  test_host_stopped, test_games_refused, test_probe_before_the_joiner,
                  test_silent_joiner_is_given_up, test_silent_joiner_esc_leaves])

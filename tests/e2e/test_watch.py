"""Watching a game on two machines from others, each game under its own X server, on
loopback: a watcher there from the host's wait, one stopped with SIGSTOP in the round
(the host drops it and plays on), a watcher of the tests' own flooding the host with
junk (ignored), and one joining late, which catches up at once. Every recording (the
players' and the watchers', with --record) is the same byte for byte. And a host that
takes no more watchers turns one away.

WATCH_LATE_SECONDS is how long the round plays before the late watcher joins (make
soak: a minute); otherwise LATE_SECONDS.
"""

import contextlib
import os
import re
import signal
import subprocess

from harness import Game, Xvfb, check, run, wait_for
from reliability_flow import GREEN, WALK_IN_X, WHITE, band_has, is_title, leave_round, \
    wait_walked_in
from test_network import (both_in_round, free_udp_port, is_connecting, is_round, is_waiting,
                          notice_then_title, play_both, quit_cleanly, send_junk, wait_shows)

LATE_SECONDS = 10


def watching_shown(game):
    """The host's wait with its count of watchers under its addresses."""
    return lambda shot: is_waiting(game)(shot) and band_has(game, shot, 152, WHITE)


def watching_in_round(game):
    """The host's round with its count of watchers in the panel, above its first rule."""
    return lambda shot: is_round(game)(shot) and band_has(game, shot, 6, WHITE, 264, 320)


def recording_of(game, name):
    path = game.path(name)
    wait_for(lambda: os.path.exists(path), 10, path)
    with open(path, "rb") as f:
        return f.read()


def test_watchers():
    late_seconds = int(os.environ.get("WATCH_LATE_SECONDS", LATE_SECONDS))
    port = free_udp_port()
    address = "127.0.0.1:%d" % port
    with contextlib.ExitStack() as stack:
        displays = [Xvfb() for _ in range(5)]
        for x in displays:
            stack.callback(x.stop)
        host = stack.enter_context(Game(name="watched-host", sound="none", xvfb=displays[0],
                                        args=["--host", port, "--record", "net.rec"]))
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        check(not watching_shown(host)(host.screenshot()), "a count of watchers with none")
        early = stack.enter_context(Game(name="early-watcher", sound="none", xvfb=displays[1],
                                         args=["--watch", address, "--record", "watch.rec"]))
        wait_shows(early, is_connecting(early), 20, "the watcher's wait")
        wait_shows(host, watching_shown(host), 20, "the count of watchers")
        stopped = stack.enter_context(Game(name="stopped-watcher", sound="none",
                                           xvfb=displays[2], args=["--watch", address]))
        wait_shows(stopped, is_connecting(stopped), 20, "the watcher's wait")
        joiner = stack.enter_context(Game(name="watched-joiner", sound="none", xvfb=displays[3],
                                          args=["--join", address, "--record", "net.rec"]))
        both_in_round(host, joiner)
        for watcher in (early, stopped):
            wait_shows(watcher, is_round(watcher), 20, "the round watched")
        wait_walked_in(host, GREEN, WALK_IN_X[0])
        wait_walked_in(early, GREEN, WALK_IN_X[0])
        wait_shows(host, watching_in_round(host), 10, "the count of watchers in the round")
        check(not band_has(joiner, joiner.screenshot(), 6, WHITE, 264, 320),
              "a count of watchers on the joiner's round")
        # A watcher that stops answering is dropped by the host, who plays on; one that
        # floods it with junk is only ignored.
        stopped.proc.send_signal(signal.SIGSTOP)
        send_junk(port, 100)
        flood_path = os.path.join(host.root, "flood.txt")
        with open(flood_path, "w") as out:
            flood = subprocess.Popen([os.environ["PLUFFET_WATCH_FLOOD"], str(port),
                                      str(late_seconds / 2)],
                                     cwd=host.run_dir, stdout=out, stderr=subprocess.STDOUT)
        stack.callback(lambda: flood.poll() is None and flood.kill())
        play_both(host, joiner, late_seconds)
        check(flood.wait(30) == 0, "the flooding watcher: %s" % open(flood_path).read())
        flooded = open(flood_path).read()
        check("welcomed" in flooded and "dropped" not in flooded, "the flood: %r" % flooded)
        check(int(re.search(r"flooded (\d+)", flooded).group(1)) > 1000, "a flood: %r" % flooded)
        wait_for(lambda: re.search(r"watcher \d+ dropped: it fell silent", host.read_stderr()),
                 10, "the host's line on the stopped watcher")
        stopped.proc.send_signal(signal.SIGKILL)
        stopped.proc.send_signal(signal.SIGCONT)
        # One joining now gets the round from its start and catches up at once.
        late = stack.enter_context(Game(name="late-watcher", sound="none", xvfb=displays[4],
                                        args=["--watch", address, "--record", "late.rec"]))
        wait_shows(late, is_round(late), 30, "the round watched late")
        play_both(host, joiner, 3)
        leave_round(host)
        for game in (joiner, early, late, host):
            wait_shows(game, is_title(game), 15, "the title after the round")
        players = recording_of(host, "net.rec")
        check(recording_of(joiner, "net.rec") == players, "the players' recordings differ")
        for watcher, name in ((early, "watch.rec"), (late, "late.rec")):
            watched = recording_of(watcher, name)
            check(watched == players, "%s's recording differs from the players' (%d and %d "
                  "bytes; stdout %r; stderr %r; the host's stderr %r)"
                  % (watcher.name, len(watched), len(players), watcher.read_stdout()[-300:],
                     watcher.read_stderr()[-600:], host.read_stderr()[-900:]))
        report = wait_for(lambda: re.search(r"watched round: (\d+) ticks, (\d+) caught up",
                                            late.read_stdout()), 10, "the late watcher's line")
        check(int(report.group(2)) >= (late_seconds - 1) * 60,
              "the late watcher caught up only %s ticks" % report.group(2))
        print("watched: %d bytes recorded; late: %s; %s"
              % (len(players), report.group(0), flooded.split("\n")[1]))
        for game in (host, joiner, early, late):
            quit_cleanly(game)


def test_watcher_turned_away():
    """A host that takes no watchers ([net] watchers = 0): one coming is turned away
    with one line on its screen and stderr and on the host's stderr, and the host waits
    on for its second player."""
    port = free_udp_port()
    with contextlib.ExitStack() as stack:
        xa, xb = Xvfb(), Xvfb()
        stack.callback(xa.stop)
        stack.callback(xb.stop)
        host = stack.enter_context(Game(name="full-host", sound="none", xvfb=xa,
                                        settings_extra="[net]\nwatchers = 0\n",
                                        args=["--host", port]))
        wait_shows(host, is_waiting(host), 20, "the waiting screen")
        watcher = stack.enter_context(Game(name="turned-away", sound="none", xvfb=xb,
                                           args=["--watch", "127.0.0.1:%d" % port]))
        notice_then_title(watcher, "has all the watchers it takes", 20)
        wait_for(lambda: "a watcher turned away" in host.read_stderr(), 10,
                 "the host's line on the watcher turned away")
        check(is_waiting(host)(host.screenshot()), "the host left its wait")
        quit_cleanly(watcher)
        host.press("Escape")
        check(host.wait_exit(10) == 0, "Esc on the waiting screen: exit %s" % host.proc.returncode)


if __name__ == "__main__":
    run([test_watchers, test_watcher_turned_away])

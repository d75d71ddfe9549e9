#!/usr/bin/env python3
"""What a round on two machines feels like, over the tests' simulated link: two real
games, each under its own Xvfb, the joiner through tests/e2e/udp_relay.py at each
one-way delay asked, both players walking, jumping and blowing as the network tests
do, and the joiner holding its laugh for two seconds now and then. Each game's
`network round:` line gives the figures: ticks stepped again, rollbacks, their mean
depth (beside the bound, the one-way time in ticks plus one), frames let pass to keep
abreast; in lockstep, the input delay chosen and the ticks waited.

    bench/net_feel.py BUILD [--reference OTHER_PLUFFET] [--delays 0,40,75]
                      [--seconds 30] [--lockstep]

BUILD is a configured build tree (its pluffet and run/media are used). --reference
plays each case again with another pluffet binary (the same media), right after, so
the two are side by side in one run. Not a test: it asserts nothing and takes about
45 s a case.
"""

import argparse
import contextlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

REPORT = re.compile(r"network round: (\d+) ticks stepped, (\d+) stepped again in (\d+) "
                    r"rollbacks \(deepest (\d+)\), (\d+) waited for the other's commands, "
                    r"(\d+) let pass")
DELAY = re.compile(r"lockstep: input delay (\d+) ticks for a round trip of (\d+) ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--reference")
    parser.add_argument("--delays", default="0,40,75", help="one-way ms, comma separated")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--lockstep", action="store_true")
    parser.add_argument("--input-delay", default="auto", help="lockstep's [net] input_delay")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ["PLUFFET_BIN"] = os.path.join(build, "pluffet")
    os.environ["PLUFFET_RUN_DIR"] = os.path.join(build, "run")
    import harness
    import test_network as net
    from udp_relay import Relay

    binaries = [("this build", os.path.join(build, "pluffet"))]
    if args.reference:
        binaries.append(("reference", os.path.abspath(args.reference)))
    settings = ""
    if args.lockstep:
        settings = "[net]\nmode = lockstep\ninput_delay = %s\n" % args.input_delay
    laugh_routine = [(["Down"], 2.0)] + net.ROUTINE * 2

    def one_round(binary, one_way):
        harness.BIN = binary
        port = net.free_udp_port()
        with contextlib.ExitStack() as stack:
            xa, xb = harness.Xvfb(), harness.Xvfb()
            stack.callback(xa.stop)
            stack.callback(xb.stop)
            host = stack.enter_context(harness.Game(name="host", sound="none", xvfb=xa,
                                                    settings_extra=settings,
                                                    args=["--host", port]))
            relay = stack.enter_context(Relay(port, delay_ms=one_way))
            net.wait_shows(host, net.is_waiting(host), 20, "the waiting screen")
            joiner = stack.enter_context(harness.Game(
                name="joiner", sound="none", xvfb=xb, settings_extra=settings,
                args=["--join", "127.0.0.1:%d" % relay.port]))
            net.both_in_round(host, joiner)
            net.play_both(host, joiner, args.seconds, (net.ROUTINE, laugh_routine))
            net.leave_round(joiner)
            lines = []
            for game in (host, joiner):
                found = REPORT.search(net.network_report(game))
                delay = DELAY.search(game.read_stdout())
                lines.append((game.name, [int(x) for x in found.groups()],
                              delay.groups() if delay else None))
            net.quit_cleanly(host)
            net.quit_cleanly(joiner)
            return lines

    print("%-11s %-7s %-6s %8s %9s %9s %10s %6s %7s %6s %s" % (
        "build", "one-way", "game", "stepped", "again", "rollbacks", "mean depth", "bound",
        "deepest", "waited", "let pass"))
    for one_way in [int(d) for d in args.delays.split(",")]:
        bound = one_way * 60 / 1000 + 1
        for name, binary in binaries:
            for game, (stepped, again, rollbacks, deepest, waited, eased), delay in \
                    one_round(binary, one_way):
                mean = again / rollbacks if rollbacks else 0.0
                print("%-11s %4d ms %-6s %8d %9d %9d %10.2f %6.2f %7d %6d %d%s" % (
                    name, one_way, game, stepped, again, rollbacks, mean, bound, deepest,
                    waited, eased,
                    "  (input delay %s, round trip %s ms)" % delay if delay else ""))
                sys.stdout.flush()


if __name__ == "__main__":
    main()

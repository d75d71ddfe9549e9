"""A UDP relay for the network tests: it listens on one loopback port, forwards what a
joiner sends there to the host's port and the host's answers back, and on the way
delays, jitters, loses and reorders packets as a long link would. Nothing of the
machine's network settings changes; it runs in a thread of the test.

Run alone: python3 udp_relay.py LISTEN_PORT HOST_PORT [--delay MS] [--jitter MS]
[--loss FRACTION] [--reorder FRACTION]
"""

import argparse
import heapq
import random
import select
import socket
import threading
import time

LOOPBACK = "127.0.0.1"


class Relay:
    """Forwards between joiners and the host at 127.0.0.1:host_port. `delay_ms` is one
    way (a round trip takes twice it); each packet gets up to `jitter_ms` more; `loss`
    of them are dropped; `reorder` of them are held back another delay, so later ones
    overtake them. Each joiner gets a socket of its own toward the host, so the host
    sees two joiners as two peers."""

    def __init__(self, host_port, delay_ms=0, jitter_ms=0, loss=0.0, reorder=0.0, seed=30,
                 listen_port=0):
        self.host = (LOOPBACK, host_port)
        self.delay = delay_ms / 1000.0
        self.jitter = jitter_ms / 1000.0
        self.loss = loss
        self.reorder = reorder
        self.random = random.Random(seed)
        self.listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listen.bind((LOOPBACK, listen_port))
        self.port = self.listen.getsockname()[1]
        self.upstream = {}  # joiner's address -> its socket toward the host
        self.queue = []  # (due, order, socket, data, address)
        self.order = 0
        self.counts = {"forwarded": 0, "lost": 0, "reordered": 0}
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _schedule(self, sock, data, address):
        if self.random.random() < self.loss:
            self.counts["lost"] += 1
            return
        due = time.monotonic() + self.delay + self.random.random() * self.jitter
        if self.random.random() < self.reorder:
            due += max(self.delay, 0.02)
            self.counts["reordered"] += 1
        self.order += 1
        heapq.heappush(self.queue, (due, self.order, sock, data, address))

    def _run(self):
        while not self.stopping:
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, sock, data, address = heapq.heappop(self.queue)
                try:
                    sock.sendto(data, address)
                    self.counts["forwarded"] += 1
                except OSError:
                    pass  # the other side is gone: as on a real link, the packet is lost
            wait = min(0.005, max(0.0, self.queue[0][0] - now)) if self.queue else 0.005
            sockets = [self.listen] + list(self.upstream.values())
            readable, _, _ = select.select(sockets, [], [], wait)
            for sock in readable:
                try:
                    data, address = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is self.listen:
                    if address not in self.upstream:
                        up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        up.bind((LOOPBACK, 0))
                        self.upstream[address] = up
                    self._schedule(self.upstream[address], data, self.host)
                else:
                    joiner = next(a for a, s in self.upstream.items() if s is sock)
                    self._schedule(self.listen, data, joiner)

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        for sock in [self.listen] + list(self.upstream.values()):
            sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("listen_port", type=int)
    parser.add_argument("host_port", type=int)
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--jitter", type=float, default=0)
    parser.add_argument("--loss", type=float, default=0)
    parser.add_argument("--reorder", type=float, default=0)
    args = parser.parse_args()
    relay = Relay(args.host_port, args.delay, args.jitter, args.loss, args.reorder,
                  listen_port=args.listen_port)
    print("relaying 127.0.0.1:%d -> 127.0.0.1:%d" % (relay.port, args.host_port))
    try:
        while True:
            time.sleep(1)
    except KeyboardInterrupt:
        relay.stop()


if __name__ == "__main__":
    main()

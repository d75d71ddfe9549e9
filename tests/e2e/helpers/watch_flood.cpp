// watch_flood.cpp -- a watcher of the tests' own that floods the host with junk
//
// Usage: watch_flood PORT SECONDS, run in the host's run folder (its level and jingles
// make the greeting the host takes). It joins 127.0.0.1:PORT as a watcher, says HELLO,
// and once welcomed sends the host packets of junk, some 10,000 a second on both
// channels, for SECONDS, reading what the host sends meanwhile. (Five times as many, on
// a machine running the whole suite, can fill the host's socket so that the other
// watchers' packets are lost with the junk and the host lets them go as silent: what
// any stranger sending datagrams that fast does to any UDP game.) On stdout:
// "welcomed", then "flooded N" with the packets sent, and "dropped" should the host
// have dropped it; exit 1 when the host never welcomed it.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "greeting.h"
#include "net/link.h"
#include "net/watch_stream.h"
#include "screens/netplay.h"

enum { JUNK_PER_MS = 10 }; // packets of junk sent each millisecond

using Clock = std::chrono::steady_clock;

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: watch_flood PORT SECONDS\n");
        return 2;
    }
    const std::string target = std::string("127.0.0.1:") + argv[1];
    const double seconds = atof(argv[2]);
    NetMessage hello;
    if (!greeting_make(&hello)) return 1;
    char why[256];
    NetLink *link = net_link_watch(target.c_str(), why, sizeof why);
    if (!link) {
        fprintf(stderr, "watch_flood: %s\n", why);
        return 1;
    }
    bool welcomed = false, dropped = false;
    long flooded = 0;
    Clock::time_point until{};
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    unsigned seed = 7;
    while (!dropped && Clock::now() < (welcomed ? until : give_up)) {
        net_link_service(link);
        NetLinkEvent event;
        NetWatchMessage m;
        while (net_link_event(link, &event)) {
            if (event.kind == NET_LINK_CONNECTED) {
                unsigned char bytes[NET_MESSAGE_MAX];
                const size_t size = net_message_encode(hello, bytes, sizeof bytes);
                net_link_send(link, bytes, size, true);
            } else if (event.kind != NET_LINK_RECEIVED) {
                dropped = true;
            } else if (!welcomed && net_watch_decode(event.data, event.size, &m, nullptr, 0) &&
                       m.type == NET_MSG_WELCOME) {
                welcomed = true;
                until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
                printf("welcomed\n");
                fflush(stdout);
            }
        }
        // Junk: bytes no message is, of every length up to a few hundred.
        for (int i = 0; welcomed && i < JUNK_PER_MS; i++) {
            unsigned char junk[300];
            seed = seed * 1103515245u + 12345u;
            const size_t size = 1 + seed % sizeof junk;
            for (size_t b = 0; b < size; b++)
                junk[b] = static_cast<unsigned char>(seed >> (b % 24));
            junk[0] = 0xee; // no message's type
            flooded += net_link_send(link, junk, size, i % 2 == 0);
        }
        usleep(1000);
    }
    printf("flooded %ld\n", flooded);
    if (dropped) printf("dropped\n");
    fflush(stdout);
    net_link_close(link, 0);
    return welcomed ? 0 : 1;
}

// silent_peer.cpp -- a joiner of the tests' own that plays a moment and then falls silent
//
// Usage: silent_peer PORT SECONDS, run in the host's run folder (its level and jingles
// make the greeting the host takes). It joins 127.0.0.1:PORT, says HELLO, and once the
// host's round sends its first commands sends commands of its own (standing still) for
// SECONDS, then sends none but keeps the link alive, answering its pings, until the host
// closes it or a minute passes. On stdout: "welcomed", "in the round", "silent" and
// "closed" as each comes; exit 1 when the host never welcomed it.
//
// silent_peer PORT probe: a stranger's probe. It connects and at once closes the link,
// saying nothing; "probed" on stdout once it has, exit 1 when it never connected.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "greeting.h"
#include "net/link.h"
#include "net/message.h"
#include "screens/netplay.h"

using Clock = std::chrono::steady_clock;

static void say(const char *what) {
    printf("%s\n", what);
    fflush(stdout);
}

static void send(NetLink *link, const NetMessage &m, bool reliable) {
    unsigned char bytes[NET_MESSAGE_MAX];
    size_t size = net_message_encode(m, bytes, sizeof bytes);
    if (size) net_link_send(link, bytes, size, reliable);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: silent_peer PORT SECONDS|probe\n");
        return 2;
    }
    const std::string target = std::string("127.0.0.1:") + argv[1];
    const double playing = atof(argv[2]);
    NetMessage hello;
    if (!greeting_make(&hello)) return 1;
    char why[256];
    NetLink *link = net_link_join(target.c_str(), why, sizeof why);
    if (!link) {
        fprintf(stderr, "silent_peer: %s\n", why);
        return 1;
    }
    if (std::string(argv[2]) == "probe") {
        bool connected = false;
        for (int i = 0; i < 5000 && !connected; i++) {
            net_link_service(link);
            NetLinkEvent event;
            while (net_link_event(link, &event))
                connected = connected || event.kind == NET_LINK_CONNECTED;
            usleep(1000);
        }
        net_link_close(link, 0);
        if (connected) say("probed");
        return connected ? 0 : 1;
    }
    bool welcomed = false, silent = false, closed = false;
    uint32_t host_words = 0, sent = 0;
    Clock::time_point round_start{}, last_sent{};
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!closed && Clock::now() < give_up) {
        net_link_service(link);
        NetLinkEvent event;
        NetMessage m;
        while (net_link_event(link, &event)) {
            if (event.kind == NET_LINK_CONNECTED) send(link, hello, true);
            if (event.kind != NET_LINK_CONNECTED && event.kind != NET_LINK_RECEIVED) closed = true;
            if (event.kind != NET_LINK_RECEIVED ||
                !net_message_decode(event.data, event.size, &m, why, sizeof why))
                continue;
            if (m.type == NET_MSG_WELCOME && !welcomed) say("welcomed");
            welcomed = welcomed || m.type == NET_MSG_WELCOME;
            if (m.type != NET_MSG_INPUT) continue;
            if (host_words == 0) {
                say("in the round");
                round_start = Clock::now();
            }
            if (m.first + static_cast<uint32_t>(m.count) > host_words)
                host_words = m.first + static_cast<uint32_t>(m.count);
        }
        const auto now = Clock::now();
        if (host_words > 0 && !silent &&
            std::chrono::duration<double>(now - round_start).count() > playing) {
            silent = true;
            say("silent");
        }
        // A tick's commands, a tick apart, while it plays.
        if (host_words > 0 && !silent && now - last_sent >= std::chrono::microseconds(16667)) {
            last_sent = now;
            NetMessage input = {};
            input.type = NET_MSG_INPUT;
            input.player = 1;
            input.acked = host_words;
            sent++;
            input.count = sent < NET_INPUT_MAX ? static_cast<int>(sent) : NET_INPUT_MAX;
            input.first = sent - static_cast<uint32_t>(input.count);
            send(link, input, false);
        }
        usleep(2000);
    }
    if (closed) say("closed");
    net_link_close(link, 0);
    return welcomed ? 0 : 1;
}

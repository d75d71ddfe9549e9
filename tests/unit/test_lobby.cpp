// test_lobby.cpp -- the screens around a round on two machines: the handshake's answer
// to each thing the link brings, the addresses the host shows, and the notice's lines
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "round_fixture.h"
#include "screens/lobby.h"
#include "screens/netplay.h"
#include "shell/globals.h"

namespace {

// --- the handshake -------------------------------------------------------------------

// How the other game's HELLO or WELCOME differs from this one's.
enum Change { SAME, OTHER_VERSION, OTHER_LEVEL, OTHER_JINGLE };

NetLinkEvent message_event(int type, Change change, int reason = 0) {
    NetMessage m = {};
    m.type = type;
    m.hello = netplay_hello();
    if (change == OTHER_VERSION) strcpy(m.hello.version, "9.9.9");
    if (change == OTHER_LEVEL) m.hello.level_checksum ^= 1;
    if (change == OTHER_JINGLE) m.hello.too_late_wait += 1;
    m.reason = reason;
    if (type == NET_MSG_INPUT) {
        m.player = 1;
        m.count = 1;
    }
    NetLinkEvent e = {};
    e.kind = NET_LINK_RECEIVED;
    e.size = net_message_encode(m, e.data, sizeof e.data);
    EXPECT_GT(e.size, 0u) << type;
    return e;
}

NetLinkEvent link_event(int kind) {
    NetLinkEvent e = {};
    e.kind = kind;
    return e;
}

NetLinkEvent junk_event() {
    NetLinkEvent e = {};
    e.kind = NET_LINK_RECEIVED;
    const unsigned char junk[] = {0xff, 0x00, 0x13};
    memcpy(e.data, junk, sizeof junk);
    e.size = sizeof junk;
    return e;
}

// Each thing the link can bring before the game, to each machine: the lobby's outcome
// and the line the notice then shows (empty: none asked for). No link is open, so
// nothing is sent; what the lobby decides is what counts.
TEST(Lobby, TheHandshakeAnswersEachEvent) {
    struct Case {
        const char *name;
        NetplayRole role;
        NetLinkEvent event;
        int outcome;
        std::string notice;
    };
    const std::string version = net_refuse_text(NET_REFUSE_PROTOCOL);
    const std::string level = net_refuse_text(NET_REFUSE_LEVEL);
    const std::string media = net_refuse_text(NET_REFUSE_MEDIA);
    const Case cases[] = {
        {"host: the same game", NETPLAY_HOST, message_event(NET_MSG_HELLO, SAME), LOBBY_READY, ""},
        {"host: another version", NETPLAY_HOST, message_event(NET_MSG_HELLO, OTHER_VERSION),
         LOBBY_FAILED, version},
        {"host: another level", NETPLAY_HOST, message_event(NET_MSG_HELLO, OTHER_LEVEL),
         LOBBY_FAILED, level},
        {"host: other jingles", NETPLAY_HOST, message_event(NET_MSG_HELLO, OTHER_JINGLE),
         LOBBY_FAILED, media},
        {"host: connected, waits for HELLO", NETPLAY_HOST, link_event(NET_LINK_CONNECTED), 0, ""},
        {"host: commands before HELLO", NETPLAY_HOST, message_event(NET_MSG_INPUT, SAME), 0, ""},
        {"host: a WELCOME is not its to take", NETPLAY_HOST, message_event(NET_MSG_WELCOME, SAME),
         0, ""},
        // Before its HELLO a game is nobody yet: the host lets it go and waits on.
        {"host: junk", NETPLAY_HOST, junk_event(), 0, "broken message"},
        {"host: the joiner left", NETPLAY_HOST, link_event(NET_LINK_DISCONNECTED), 0, ""},
        {"host: the joiner fell silent", NETPLAY_HOST, link_event(NET_LINK_TIMED_OUT), 0, ""},
        {"join: connected, sends HELLO", NETPLAY_JOIN, link_event(NET_LINK_CONNECTED), 0, ""},
        {"join: welcome", NETPLAY_JOIN, message_event(NET_MSG_WELCOME, SAME), LOBBY_READY, ""},
        {"join: a welcome from another level", NETPLAY_JOIN,
         message_event(NET_MSG_WELCOME, OTHER_LEVEL), LOBBY_FAILED, level},
        {"join: refused, busy", NETPLAY_JOIN, message_event(NET_MSG_REFUSE, SAME, NET_REFUSE_BUSY),
         LOBBY_FAILED, net_refuse_text(NET_REFUSE_BUSY)},
        {"join: refused, media", NETPLAY_JOIN,
         message_event(NET_MSG_REFUSE, SAME, NET_REFUSE_MEDIA), LOBBY_FAILED, media},
        {"join: a HELLO is not its to take", NETPLAY_JOIN, message_event(NET_MSG_HELLO, SAME), 0,
         ""},
        {"join: nobody hosts", NETPLAY_JOIN, link_event(NET_LINK_UNREACHABLE), LOBBY_FAILED,
         "Nobody hosts a game at 10.0.0.2:5000"},
        {"join: the host is taken", NETPLAY_JOIN, link_event(NET_LINK_REFUSED), LOBBY_FAILED,
         "The game at 10.0.0.2:5000 already has its second player"},
        {"join: silence", NETPLAY_JOIN, link_event(NET_LINK_TIMED_OUT), LOBBY_FAILED,
         "The other player cannot be reached"},
    };
    for (const Case &c : cases) {
        netplay_choose(c.role, "10.0.0.2", 5000);
        netplay_notice("", false);
        EXPECT_EQ(lobby_handle(c.event), c.outcome) << c.name;
        std::string notice = netplay_notice_text();
        if (c.notice.empty())
            EXPECT_EQ(notice, "") << c.name;
        else
            EXPECT_NE(notice.find(c.notice), std::string::npos) << c.name << ": " << notice;
    }
    netplay_choose(NETPLAY_NONE, "", 0);
}

// --- the host's lobby on a real link ----------------------------------------------------

// What a game joining the host from this process does once connected.
enum Joiner { SAYS_HELLO, SAYS_NOTHING, SENDS_JUNK, LEAVES_AT_ONCE };

// The host's lobby, ticked as the loop ticks it (with a moment between ticks for the
// packets), while other games join it in turn from this process, each until the lobby
// ends or that game's link does. Gives the lobby's outcome and, for each game, the
// ticks from its start until then.
struct HostLobby {
    int outcome;
    std::vector<int> ticks;
};
HostLobby host_lobby_with(const std::vector<Joiner> &joiners) {
    game_font = fixture_font();
    int port = free_udp_port();
    netplay_choose(NETPLAY_HOST, "", port);
    netplay_notice("", false);
    lobby_screen.enter();
    HostLobby got = {0, {}};
    for (Joiner joiner : joiners) {
        char why[200], target[40];
        snprintf(target, sizeof target, "127.0.0.1:%d", port);
        NetLink *other = net_link_join(target, why, sizeof why);
        EXPECT_NE(other, nullptr) << why;
        int ticks = 0;
        bool ended = false;
        while (other && !ended && !lobby_screen.done() && ticks < 20 * 60) {
            net_link_service(other);
            NetLinkEvent event;
            while (net_link_event(other, &event)) {
                ended = ended || event.kind != NET_LINK_CONNECTED;
                if (event.kind != NET_LINK_CONNECTED || joiner == SAYS_NOTHING) continue;
                NetMessage hello = {};
                hello.type = NET_MSG_HELLO;
                hello.hello = netplay_hello();
                unsigned char bytes[NET_MESSAGE_MAX] = {0xff, 0x00, 0x13};
                size_t size = 3;
                if (joiner == SAYS_HELLO) size = net_message_encode(hello, bytes, sizeof bytes);
                if (joiner == LEAVES_AT_ONCE) {
                    net_link_close(other, 0);
                    other = nullptr;
                    ended = true;
                    break;
                }
                net_link_send(other, bytes, size, true);
            }
            lobby_screen.tick(TickCommands{});
            ticks++;
            usleep(1000);
        }
        got.ticks.push_back(ticks);
        if (other) net_link_close(other, 0);
        if (lobby_screen.done()) break;
    }
    // The last game's leaving reaches the host, which waits on.
    for (int i = 0; i < 100 && !lobby_screen.done(); i++) {
        lobby_screen.tick(TickCommands{});
        usleep(1000);
    }
    got.outcome = lobby_screen.done();
    lobby_screen.leave();
    netplay_close(false);
    destroy_font(game_font);
    game_font = nullptr;
    netplay_choose(NETPLAY_NONE, "", 0);
    return got;
}

TEST(Lobby, TheHostPlaysWithAGameThatSaysHello) {
    EXPECT_EQ(host_lobby_with({SAYS_HELLO}).outcome, LOBBY_READY) << netplay_notice_text();
}

// A host waits until a game says who it is. A stranger's probe that connects and leaves
// at once, one that sends junk and one that never says HELLO (not this game, or one that
// hangs: let go after five seconds of ticks) are let go in turn, and the real second
// player after them plays.
TEST(Lobby, TheHostWaitsOnPastGamesThatNeverSayHello) {
    testing::internal::CaptureStderr();
    HostLobby got = host_lobby_with({LEAVES_AT_ONCE, SENDS_JUNK, SAYS_NOTHING, SAYS_HELLO});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.outcome, LOBBY_READY) << netplay_notice_text();
    ASSERT_EQ(got.ticks.size(), 4u);
    EXPECT_LT(got.ticks[1], 5 * 60) << "junk is let go at once";
    EXPECT_GE(got.ticks[2], 5 * 60);
    EXPECT_LT(got.ticks[2], 6 * 60); // connecting on the loopback takes a few ticks at most
    EXPECT_NE(said.find("pluffet: The other game sent a broken message"), std::string::npos)
        << said;
    EXPECT_NE(said.find("pluffet: a game connected and said nothing for five seconds; still "
                        "waiting for the second player"),
              std::string::npos)
        << said;
}

// The joiner's lobby joining by name: the name is looked up away from the loop (the
// lobby ticks meanwhile), then the joiner says HELLO and takes the host's WELCOME.
TEST(Lobby, AJoinerByNameLooksItUpAndIsWelcomed) {
    game_font = fixture_font();
    int port = free_udp_port();
    char why[200];
    NetLink *host = net_link_host(port, why, sizeof why);
    ASSERT_NE(host, nullptr) << why;
    netplay_choose(NETPLAY_JOIN, "localhost", port);
    netplay_notice("", false);
    lobby_screen.enter();
    for (int ticks = 0; !lobby_screen.done() && ticks < 10 * 60; ticks++) {
        net_link_service(host);
        NetLinkEvent event;
        NetMessage hello;
        while (net_link_event(host, &event))
            if (event.kind == NET_LINK_RECEIVED &&
                net_message_decode(event.data, event.size, &hello, why, sizeof why) &&
                hello.type == NET_MSG_HELLO) {
                NetMessage welcome = hello;
                welcome.type = NET_MSG_WELCOME;
                unsigned char bytes[NET_MESSAGE_MAX];
                size_t size = net_message_encode(welcome, bytes, sizeof bytes);
                net_link_send(host, bytes, size, true);
            }
        lobby_screen.tick(TickCommands{});
        usleep(1000);
    }
    EXPECT_EQ(lobby_screen.done(), LOBBY_READY) << netplay_notice_text();
    lobby_screen.leave();
    netplay_close(false);
    net_link_close(host, 0);
    destroy_font(game_font);
    game_font = nullptr;
    netplay_choose(NETPLAY_NONE, "", 0);
}

// --- the host's addresses --------------------------------------------------------------

struct Interface {
    const char *address; // dotted IPv4, or null for an interface with no address
    bool up;
    bool ipv6;
};

std::vector<std::string> picked(const std::vector<Interface> &interfaces, int most) {
    std::vector<sockaddr_in> v4(interfaces.size());
    std::vector<sockaddr_in6> v6(interfaces.size());
    std::vector<ifaddrs> list(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); i++) {
        list[i] = ifaddrs{};
        list[i].ifa_next = i + 1 < interfaces.size() ? &list[i + 1] : nullptr;
        list[i].ifa_flags = interfaces[i].up ? IFF_UP : 0;
        if (interfaces[i].ipv6) {
            v6[i] = sockaddr_in6{};
            v6[i].sin6_family = AF_INET6;
            list[i].ifa_addr = reinterpret_cast<sockaddr *>(&v6[i]);
        } else if (interfaces[i].address) {
            v4[i] = sockaddr_in{};
            v4[i].sin_family = AF_INET;
            inet_pton(AF_INET, interfaces[i].address, &v4[i].sin_addr);
            list[i].ifa_addr = reinterpret_cast<sockaddr *>(&v4[i]);
        }
    }
    in_addr out[8];
    int n = lobby_pick_addresses(list.empty() ? nullptr : &list[0], out, most);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        char text[INET_ADDRSTRLEN];
        names.push_back(inet_ntop(AF_INET, &out[i], text, sizeof text));
    }
    return names;
}

TEST(Lobby, TheHostShowsItsOwnAddressesLoopbackOnlyWhenAlone) {
    struct Case {
        const char *name;
        std::vector<Interface> interfaces;
        int most;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"a network",
         {{"127.0.0.1", true, false}, {"192.168.1.5", true, false}, {nullptr, true, true}},
         4,
         {"192.168.1.5"}},
        {"loopback alone", {{"127.0.0.1", true, false}, {nullptr, true, true}}, 4, {"127.0.0.1"}},
        {"down and address-less interfaces",
         {{"10.0.0.7", false, false}, {nullptr, true, false}, {"10.0.0.8", true, false}},
         4,
         {"10.0.0.8"}},
        {"more than are shown",
         {{"10.0.0.1", true, false}, {"10.0.0.2", true, false}, {"10.0.0.3", true, false}},
         2,
         {"10.0.0.1", "10.0.0.2"}},
        {"nothing at all", {}, 4, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(picked(c.interfaces, c.most), c.shown) << c.name;
}

// --- the notice's lines --------------------------------------------------------------

TEST(Lobby, TextsWrapAtSpacesInUpperCase) {
    struct Case {
        const char *text;
        int most;
        std::vector<std::string> lines;
    };
    const std::string long_word(45, 'x');
    const Case cases[] = {
        {"The other player has left", 4, {"THE OTHER PLAYER HAS LEFT"}},
        {"The game at 192.168.100.200:24680 already has its second player",
         4,
         {"THE GAME AT 192.168.100.200:24680", "ALREADY HAS ITS SECOND PLAYER"}},
        {"", 4, {}},
        {"   ", 4, {}},
        {long_word.c_str(), 4, {std::string(38, 'X'), std::string(7, 'X')}},
        {"one two three", 0, {}},
    };
    for (const Case &c : cases) {
        char lines[4][LOBBY_LINE_SIZE];
        int n = lobby_wrap(c.text, lines, c.most);
        std::vector<std::string> got(lines, lines + n);
        EXPECT_EQ(got, c.lines) << c.text;
        for (const std::string &line : got) EXPECT_LE(line.size(), size_t{LOBBY_LINE_WIDTH});
    }
}

} // namespace

// test_net_link.cpp -- the ENet link for real on 127.0.0.1: a host and joiners in one
// process, each serviced in turn, every wait bounded
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <enet/enet.h>

#include "net/link.h"
#include "net/rollback.h"

namespace {

using Clock = std::chrono::steady_clock;

// What one link has reported so far.
struct Seen {
    std::vector<int> kinds;
    std::vector<std::string> messages;
    bool has(int kind) const {
        for (int k : kinds)
            if (k == kind) return true;
        return false;
    }
};

void take_events(NetLink *link, Seen *seen) {
    net_link_service(link);
    NetLinkEvent e;
    while (net_link_event(link, &e)) {
        seen->kinds.push_back(e.kind);
        if (e.kind == NET_LINK_RECEIVED)
            seen->messages.push_back(std::string(reinterpret_cast<char *>(e.data), e.size));
    }
}

// Services every link in turn, a millisecond apart, until `done` or `seconds` pass;
// links in `silent` are not serviced. Whether `done` came.
template <typename Done>
bool service_until(std::vector<std::pair<NetLink *, Seen *>> links, Done done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        for (auto &l : links) take_events(l.first, l.second);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool send_text(NetLink *link, const std::string &text, bool reliable) {
    return net_link_send(link, reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                         reliable);
}

class Link : public ::testing::Test {
  protected:
    NetLink *host = nullptr, *joiner = nullptr;
    Seen host_seen, joiner_seen;
    char why[256] = "";

    void SetUp() override {
        host = net_link_host(0, why, sizeof why);
        ASSERT_NE(host, nullptr) << why;
        ASSERT_GT(net_link_port(host), 0);
    }
    void TearDown() override {
        net_link_close(joiner, 0);
        net_link_close(host, 0);
    }
    std::string address() { return "127.0.0.1:" + std::to_string(net_link_port(host)); }

    void connect() {
        joiner = net_link_join(address().c_str(), why, sizeof why);
        ASSERT_NE(joiner, nullptr) << why;
        ASSERT_TRUE(service_until(
            {{host, &host_seen}, {joiner, &joiner_seen}},
            [&] {
                return host_seen.has(NET_LINK_CONNECTED) && joiner_seen.has(NET_LINK_CONNECTED);
            },
            10))
            << "the two links never connected";
    }
};

// A link of known latency: a relay on 127.0.0.1, on a thread of its own, that holds
// every packet `delay_ms` each way between one joiner and the host.
class DelayRelay {
  public:
    DelayRelay(int host_port, int delay_ms) : delay_ms_(delay_ms) {
        listen_ = bound_socket(0);
        up_ = bound_socket(0);
        host_ = loopback(host_port);
        sockaddr_in me{};
        socklen_t size = sizeof me;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&me), &size);
        port_ = ntohs(me.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~DelayRelay() {
        stop_ = true;
        thread_.join();
        close(listen_);
        close(up_);
    }
    int port() const { return port_; }

  private:
    struct Held {
        Clock::time_point due;
        int from;
        sockaddr_in to;
        std::vector<unsigned char> bytes;
    };
    static int bound_socket(int port) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(port);
        bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        return s;
    }
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void take(int from, int send_from, const sockaddr_in *to) {
        unsigned char buf[2048];
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        ssize_t n = recvfrom(from, buf, sizeof buf, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr *>(&sender), &size);
        if (n < 0) return;
        if (from == listen_) joiner_ = sender, have_joiner_ = true;
        if (!to) to = &joiner_;
        held_.push_back({Clock::now() + std::chrono::milliseconds(delay_ms_), send_from, *to,
                         std::vector<unsigned char>(buf, buf + n)});
    }
    void run() {
        while (!stop_) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {up_, POLLIN, 0}};
            poll(fds, 2, 1);
            if (fds[0].revents & POLLIN) take(listen_, up_, &host_);
            if ((fds[1].revents & POLLIN) && have_joiner_) take(up_, listen_, nullptr);
            while (!held_.empty() && held_.front().due <= Clock::now()) {
                const Held &h = held_.front();
                sendto(h.from, h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr *>(&h.to), sizeof h.to);
                held_.pop_front();
            }
        }
    }
    int delay_ms_, listen_, up_, port_;
    sockaddr_in host_, joiner_{};
    bool have_joiner_ = false;
    std::deque<Held> held_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Services both links once a tick, as the games do, for `seconds`.
void play_ticks(NetLink *a, Seen *sa, NetLink *b, Seen *sb, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        take_events(a, sa);
        take_events(b, sb);
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
}

TEST_F(Link, TwoGamesConnectAndExchangeMessagesBothWays) {
    EXPECT_FALSE(send_text(host, "nobody there", true));
    connect();
    ASSERT_TRUE(net_link_connected(host) && net_link_connected(joiner));
    ASSERT_TRUE(send_text(joiner, "hello", true));
    ASSERT_TRUE(send_text(joiner, "tick", false));
    ASSERT_TRUE(send_text(host, "welcome", true));
    // A packet longer than any message arrives cut to one byte more than the longest.
    ASSERT_TRUE(send_text(host, std::string(2000, 'x'), true));
    ASSERT_TRUE(service_until(
        {{host, &host_seen}, {joiner, &joiner_seen}},
        [&] { return host_seen.messages.size() == 2 && joiner_seen.messages.size() == 2; }, 10));
    EXPECT_EQ(host_seen.messages, (std::vector<std::string>{"hello", "tick"}));
    EXPECT_EQ(joiner_seen.messages[0], "welcome");
    EXPECT_EQ(joiner_seen.messages[1], std::string(NET_MESSAGE_MAX + 1, 'x'));
    EXPECT_GE(net_link_round_trip_ms(joiner), 0);
    EXPECT_EQ(net_link_port(joiner), net_link_port(host));
}

// A message is on the wire once sent: the other game has it without another service
// of the sender, so a tick's commands leave in their tick.
TEST_F(Link, AMessageLeavesWhenItIsSent) {
    connect();
    ASSERT_TRUE(send_text(joiner, "now", false));
    ASSERT_TRUE(send_text(joiner, "and now", true));
    EXPECT_TRUE(service_until(
        {{host, &host_seen}}, [&] { return host_seen.messages.size() == 2; }, 3))
        << "what the joiner sent waits for its next service";
}

// The lockstep delay chosen from a link of known latency, as the story measures it:
// a few seconds of both games serviced once a tick. The delay covers the one-way time
// and the tick the other game may be in when the commands arrive, and a little more for
// the margin (the latencies are whole ticks, so the least is exact).
TEST_F(Link, TheAutoDelayFollowsTheLinksLatency) {
    for (int one_way_ms : {0, 100}) {
        SCOPED_TRACE(one_way_ms);
        net_link_close(joiner, 0);
        net_link_close(host, 0);
        joiner = nullptr;
        host = net_link_host(0, why, sizeof why);
        ASSERT_NE(host, nullptr) << why;
        host_seen = joiner_seen = Seen{};
        DelayRelay relay(net_link_port(host), one_way_ms);
        joiner =
            net_link_join(("127.0.0.1:" + std::to_string(relay.port())).c_str(), why, sizeof why);
        ASSERT_NE(joiner, nullptr) << why;
        ASSERT_TRUE(service_until(
            {{host, &host_seen}, {joiner, &joiner_seen}},
            [&] { return net_link_connected(host) && net_link_connected(joiner); }, 10));
        play_ticks(host, &host_seen, joiner, &joiner_seen, 5.5);
        const int least = (one_way_ms * 60 + 999) / 1000 + 1; // ticks
        for (NetLink *link : {host, joiner}) {
            const int delay = net_rollback_auto_delay(net_link_round_trip_ms(link),
                                                      net_link_round_trip_variance_ms(link));
            EXPECT_GE(delay, least);
            EXPECT_LE(delay, least + 3)
                << "round trip " << net_link_round_trip_ms(link) << " ms, variance "
                << net_link_round_trip_variance_ms(link) << " ms";
        }
    }
}

// A second joiner is turned away at once with its own event, once the host keeps the
// first; packets from it and junk
// sent to the host's port never become messages, and the first game plays on.
TEST_F(Link, ASecondJoinerIsRefusedAndStrangersAreIgnored) {
    connect();
    net_link_keep(host); // as the host does once the joiner has said who it is
    Seen second_seen;
    NetLink *second = net_link_join(address().c_str(), why, sizeof why);
    ASSERT_NE(second, nullptr) << why;
    int junk_socket = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(junk_socket, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(net_link_port(host)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 50; i++) {
        unsigned char junk[64];
        for (size_t b = 0; b < sizeof junk; b++)
            junk[b] = static_cast<unsigned char>(i * 31 + b * 7);
        sendto(junk_socket, junk, 1 + i % sizeof junk, 0, reinterpret_cast<sockaddr *>(&to),
               sizeof to);
    }
    close(junk_socket);
    bool refused = service_until(
        {{host, &host_seen}, {joiner, &joiner_seen}, {second, &second_seen}},
        [&] {
            if (second_seen.has(NET_LINK_CONNECTED)) send_text(second, "intruder", false);
            return second_seen.has(NET_LINK_REFUSED);
        },
        10);
    net_link_close(second, 0);
    ASSERT_TRUE(refused);
    ASSERT_TRUE(send_text(joiner, "still here", true));
    ASSERT_TRUE(service_until(
        {{host, &host_seen}, {joiner, &joiner_seen}}, [&] { return !host_seen.messages.empty(); },
        10));
    EXPECT_EQ(host_seen.messages, std::vector<std::string>{"still here"});
    EXPECT_EQ(host_seen.kinds, (std::vector<int>{NET_LINK_CONNECTED, NET_LINK_RECEIVED}));
}

// Before the host keeps its other game, a new joiner takes its place: one that connects
// and waits (a stranger) keeps the real second player out for no time at all.
TEST_F(Link, AJoinerTakesThePlaceOfOneNotKept) {
    connect();
    Seen second_seen;
    NetLink *second = net_link_join(address().c_str(), why, sizeof why);
    ASSERT_NE(second, nullptr) << why;
    bool joined = service_until(
        {{host, &host_seen}, {joiner, &joiner_seen}, {second, &second_seen}},
        [&] {
            return second_seen.has(NET_LINK_CONNECTED) && !joiner_seen.messages.size() &&
                   std::count(host_seen.kinds.begin(), host_seen.kinds.end(), NET_LINK_CONNECTED) ==
                       2;
        },
        10);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(send_text(second, "the real one", true));
    ASSERT_TRUE(service_until(
        {{host, &host_seen}, {joiner, &joiner_seen}, {second, &second_seen}},
        [&] { return !host_seen.messages.empty() && joiner_seen.kinds.size() > 1; }, 10));
    net_link_close(second, 0);
    EXPECT_EQ(host_seen.messages, std::vector<std::string>{"the real one"});
    EXPECT_FALSE(host_seen.has(NET_LINK_TIMED_OUT));         // the one let go is no event
    EXPECT_NE(joiner_seen.kinds.back(), NET_LINK_CONNECTED); // the first hears it went
}

// A game that closes the link is seen leaving, after what it sent reliably before. The
// closing game waits for the other's answer, so it closes on a thread of its own here
// while the host is serviced, as two games on two machines would.
TEST_F(Link, AClosedLinkIsSeenAsTheOtherLeaving) {
    connect();
    ASSERT_TRUE(send_text(joiner, "last words", true));
    std::thread closing(net_link_close, joiner, 5000);
    joiner = nullptr;
    const bool left = service_until(
        {{host, &host_seen}}, [&] { return host_seen.has(NET_LINK_DISCONNECTED); }, 10);
    closing.join();
    ASSERT_TRUE(left);
    EXPECT_EQ(host_seen.messages, std::vector<std::string>{"last words"});
    EXPECT_FALSE(net_link_connected(host));
    EXPECT_FALSE(host_seen.has(NET_LINK_TIMED_OUT));
}

// A peer that falls silent is dropped once the timeout has passed, not before and not
// long after (shortened here; the game's is NET_TIMEOUT_MS, and ENet's own timeout
// comes up to a second and a half past its limit, and by default after 30 s).
TEST_F(Link, ASilentPeerTimesOut) {
    connect();
    enum { TIMEOUT_MS = 2000 };
    net_link_set_timeout(host, TIMEOUT_MS);
    const auto start = Clock::now();
    ASSERT_TRUE(service_until(
        {{host, &host_seen}}, [&] { return host_seen.has(NET_LINK_TIMED_OUT); }, 10));
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(waited, TIMEOUT_MS / 2 / 1000.0);
    EXPECT_LT(waited, TIMEOUT_MS / 1000.0 + 0.9) << "past the timeout set";
    EXPECT_FALSE(net_link_connected(host));
}

// Joining where nobody hosts ends in its own event once the timeout passes.
TEST_F(Link, JoiningWhereNobodyHostsIsUnreachable) {
    const std::string nobody = address();
    net_link_close(host, 0);
    host = nullptr;
    joiner = net_link_join(nobody.c_str(), why, sizeof why);
    ASSERT_NE(joiner, nullptr) << why;
    net_link_set_timeout(joiner, 600);
    ASSERT_TRUE(service_until(
        {{joiner, &joiner_seen}}, [&] { return joiner_seen.has(NET_LINK_UNREACHABLE); }, 10));
    EXPECT_EQ(joiner_seen.kinds, std::vector<int>{NET_LINK_UNREACHABLE});
}

TEST_F(Link, APortInUseIsRefusedWithALine) {
    NetLink *again = net_link_host(net_link_port(host), why, sizeof why);
    EXPECT_EQ(again, nullptr);
    net_link_close(again, 0);
    EXPECT_NE(std::string(why).find(std::to_string(net_link_port(host))), std::string::npos) << why;
}

// Both links served as the games serve them, once a tick, for `ticks` ticks; `each` is
// called before each tick's service with the tick's number.
template <typename Each>
void play_ticks(NetLink *host, Seen *host_seen, NetLink *joiner, Seen *joiner_seen, int ticks,
                Each each) {
    for (int tick = 0; tick < ticks; tick++) {
        each(tick);
        take_events(joiner, joiner_seen);
        take_events(host, host_seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
    }
}

// A stranger's empty datagrams and ones longer than any, a few thousand a second, to
// the host's port: each service reads on past them, so the other game's messages come
// as ever, and the host says once on stderr that it drops them.
TEST_F(Link, EmptyAndOversizedDatagramsAreReadPast) {
    connect();
    std::atomic<bool> stop{false};
    std::thread stranger([&] {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(net_link_port(host)));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<unsigned char> big(5000, 0x55);
        for (int i = 0; !stop; i++) {
            sendto(s, big.data(), i % 2 ? big.size() : 0, 0, reinterpret_cast<sockaddr *>(&to),
                   sizeof to);
            if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(s);
    });
    testing::internal::CaptureStderr();
    enum { TICKS = 120, LATE_TICKS = 30 };
    play_ticks(host, &host_seen, joiner, &joiner_seen, TICKS + LATE_TICKS, [&](int tick) {
        if (tick < TICKS) send_text(joiner, "tick " + std::to_string(tick), true);
    });
    stop = true;
    stranger.join();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_seen.messages.size(), size_t{TICKS}) << "messages held back behind junk";
    EXPECT_FALSE(host_seen.has(NET_LINK_TIMED_OUT));
    size_t line = said.find(
        "pluffet: datagrams no game sends (empty, or longer than any) come from 127.0.0.1:");
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The other game itself floods the host with messages, thousands a tick, sent by a
// client of the test's own with ENet's throttle off, so all of them go: the link keeps
// what a game can use of them, says so once, and a message after the flood arrives at
// once rather than behind everything the flood left waiting.
TEST_F(Link, AFloodOfMessagesHoldsNothingBack) {
    ENetHost *client = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetAddress to{};
    enet_address_set_host(&to, "127.0.0.1");
    to.port = static_cast<enet_uint16>(net_link_port(host));
    ENetPeer *peer = enet_host_connect(client, &to, 2, 0);
    ENetEvent ev;
    auto client_service = [&] {
        while (enet_host_service(client, &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    };
    ASSERT_TRUE(service_until(
        {{host, &host_seen}},
        [&] {
            client_service();
            return host_seen.has(NET_LINK_CONNECTED);
        },
        10));
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 2, 0);
    const std::string input(NET_MESSAGE_MAX, 'i');
    auto send = [&](const std::string &text, int channel, enet_uint32 flags) {
        enet_peer_send(peer, static_cast<enet_uint8>(channel),
                       enet_packet_create(text.data(), text.size(), flags));
    };
    enum { FLOOD_TICKS = 120, PER_TICK = 3000, AFTER_TICKS = 30 };
    testing::internal::CaptureStderr();
    for (int tick = 0; tick < FLOOD_TICKS + 10 * 60; tick++) {
        if (tick < FLOOD_TICKS)
            for (int i = 0; i < PER_TICK; i++) send(input, 1, 0);
        if (tick == FLOOD_TICKS) send("after the flood", 0, ENET_PACKET_FLAG_RELIABLE);
        client_service();
        take_events(host, &host_seen);
        if (!host_seen.messages.empty() && host_seen.messages.back() == "after the flood") {
            EXPECT_LT(tick - FLOOD_TICKS, int{AFTER_TICKS});
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
    }
    std::string said = testing::internal::GetCapturedStderr();
    enet_peer_reset(peer);
    enet_host_destroy(client);
    ASSERT_FALSE(host_seen.messages.empty());
    EXPECT_EQ(host_seen.messages.back(), "after the flood")
        << host_seen.messages.size() << " messages taken";
    EXPECT_FALSE(host_seen.has(NET_LINK_TIMED_OUT));
    EXPECT_EQ(said, "pluffet: the other game sends more messages than any game does; the rest "
                    "are dropped\n");
}

TEST(LinkAddress, AddressesAndPortsAreParsed) {
    struct Row {
        const char *text;
        bool good;
        const char *host;
        int port;
    };
    const Row rows[] = {
        {"192.168.1.20", true, "192.168.1.20", 24680},
        {"example.org:4000", true, "example.org", 4000},
        {"localhost:65535", true, "localhost", 65535},
        {"10.0.0.1:1", true, "10.0.0.1", 1},
        {"", false, "", 0},
        {":4000", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:99999999999999999999", false, "", 0},
        {"host:-1", false, "", 0},
        {"host:+80", false, "", 0},
        {"host:80x", false, "", 0},
        {"host:80:90", false, "", 0},
    };
    for (const Row &r : rows) {
        char host[64] = "";
        int port = 0;
        EXPECT_EQ(net_link_parse_address(r.text, host, sizeof host, &port), r.good) << r.text;
        if (!r.good) continue;
        EXPECT_STREQ(host, r.host);
        EXPECT_EQ(port, r.port);
    }
    char small[4];
    int port;
    EXPECT_FALSE(net_link_parse_address("longname", small, sizeof small, &port));
    char why[256] = "";
    EXPECT_EQ(net_link_join("nowhere:", why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("nowhere:"), std::string::npos) << why;
}

} // namespace

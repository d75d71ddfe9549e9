// test_watchers.cpp -- a host's watchers: the stream's messages read as strictly as the
// players', and watchers for real on 127.0.0.1 beside the host's player: eight taken and
// a ninth turned away, one breaking the rules or falling silent dropped, junk ignored
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/tick_word.h"
#include "net/link.h"
#include "net/watch_stream.h"
#include "net/watchers.h"

namespace {

// --- the stream's messages --------------------------------------------------------------

std::vector<unsigned char> encoded(const NetWatchMessage &m) {
    std::vector<unsigned char> out(NET_WATCH_MESSAGE_MAX);
    // The encoder returns 0 for a message it will not write, so a refused one comes back as an
    // empty vector; the tests below check for that.
    out.resize(net_watch_encode(m, out.data(), out.size()));
    return out;
}

// `count` is stored as asked even when it is out of range, so the encoder's own check can be
// tested; only the filling of `words` stops at the array's end. Words alternate between the two
// players and cycle through the masks 0x11, 0x22 and 0x44, so neighbouring words differ and a
// shifted or swapped one shows up.
NetWatchMessage ticks(uint32_t first, int count, uint64_t checksum = 0) {
    NetWatchMessage m = {};
    m.type = NET_MSG_WATCH_TICKS;
    m.first = first;
    m.count = count;
    for (int i = 0; i < count && i < NET_WATCH_TICKS_MAX; i++)
        m.words[i] = static_cast<uint16_t>(tick_word_player_bits(i % 2) & (0x11u << (i % 3)));
    m.checksum = checksum;
    return m;
}

TEST(WatchStream, RunsOfTicksGoAndComeBackWithTheChecksumOnlyAtEachSixtieth) {
    for (const NetWatchMessage &m :
         {ticks(0, 60, 0x1122334455667788ull), ticks(61, 10), ticks(120, 1), ticks(179, 1, 42)}) {
        const std::vector<unsigned char> bytes = encoded(m);
        ASSERT_FALSE(bytes.empty());
        NetWatchMessage back;
        char why[200] = "";
        ASSERT_TRUE(net_watch_decode(bytes.data(), bytes.size(), &back, why, sizeof why)) << why;
        EXPECT_EQ(back.first, m.first);
        ASSERT_EQ(back.count, m.count);
        EXPECT_EQ(0, memcmp(back.words, m.words, sizeof(uint16_t) * size_t(m.count)));
        // `first + count` is the tick after the run's last. The run at 0 of 60 gives 60 and the
        // one at 179 of 1 gives 180, so both carry a checksum; 71 and 121 do not, and there the
        // decoder must give 0.
        const bool at_sixtieth = (m.first + uint32_t(m.count)) % 60 == 0;
        EXPECT_EQ(back.summed, at_sixtieth);
        EXPECT_EQ(back.checksum, at_sixtieth ? m.checksum : 0);
        // Six bytes of header, two for each word, then eight for a checksum if one is due: 134
        // bytes for the run of 60, 26 for the run of 10.
        EXPECT_EQ(bytes.size(), 6 + 2 * size_t(m.count) + (at_sixtieth ? 8 : 0));
    }
    NetWatchMessage round = {};
    round.type = NET_MSG_WATCH_ROUND;
    EXPECT_EQ(encoded(round), std::vector<unsigned char>{NET_MSG_WATCH_ROUND});
    // Runs that cannot be: none, too many, across a sixtieth.
    EXPECT_TRUE(encoded(ticks(0, 0)).empty());
    EXPECT_TRUE(encoded(ticks(0, 61)).empty());
    // Ticks 50 to 69 would pass 60 in mid-run, whereas 0 to 59 above ends right on it and is
    // accepted.
    EXPECT_TRUE(encoded(ticks(50, 20)).empty());
}

TEST(WatchStream, AnythingOutOfPlaceIsRefused) {
    // Twelve bytes: the type at 0, the first tick at 1 to 4 with its low byte first, the count at
    // 5, then three words from 6, low byte first. The edits below rely on these offsets. The run
    // ends at 63, so no checksum follows it.
    const std::vector<unsigned char> good = encoded(ticks(60, 3));
    std::vector<unsigned char> across = good, late = good, bad_word = good, zero = good,
                               many = good;
    across[1] = 58; // from tick 58, 3 ticks: across 60
    // The first tick becomes 4294967295, and two more do not fit in 32 bits. It lies 15 past a
    // multiple of 60, so the run crosses no sixtieth and this case stands apart from `across`.
    late[1] = late[2] = late[3] = late[4] = 0xff;
    bad_word[6] = 0x00, bad_word[7] = TICK_WORD_UNUSED >> 8;
    zero[5] = 0;
    many[5] = NET_WATCH_TICKS_MAX + 1;
    // A run ending at 60 must have a checksum, so cutting its last eight bytes leaves whole words
    // but an incomplete message.
    const std::vector<unsigned char> summed = encoded(ticks(0, 60, 7));
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"a round's start with more", {NET_MSG_WATCH_ROUND, 0}},
        {"ticks cut short", {NET_MSG_WATCH_TICKS, 0, 0, 0}},
        {"a byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"a byte more",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"without its checksum", std::vector<unsigned char>(summed.begin(), summed.end() - 8)},
        {"across a sixtieth", across},
        {"past the last tick", late},
        {"a word with no field's bit", bad_word},
        {"no ticks", zero},
        {"too many ticks", many},
        {"an unknown type", {99}},
    };
    for (const Case &c : cases) {
        NetWatchMessage m;
        // Cleared for each case, so the reason checked below cannot be left over from an earlier
        // one.
        char why[200] = "";
        EXPECT_FALSE(net_watch_decode(c.bytes.data(), c.bytes.size(), &m, why, sizeof why))
            << c.what;
        EXPECT_NE(why[0], '\0') << c.what;
    }
}

// --- watchers on the link -----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// One end of a link and all that has come to it. Both lists only grow, so `has()` answers for the
// whole test so far, not just for the last pass.
struct Peer {
    NetLink *link;
    std::vector<int> kinds;
    std::vector<NetWatchMessage> got;
    bool greeted; // its HELLO sent
    bool has(int kind) const {
        for (int k : kinds)
            if (k == kind) return true;
        return false;
    }
};

// Services the link once, then drains its events. Each event's kind is kept, but only payloads
// that decode as watcher messages go into `got`; others leave just their NET_LINK_RECEIVED.
void take(Peer *p) {
    net_link_service(p->link);
    NetLinkEvent e;
    while (net_link_event(p->link, &e)) {
        p->kinds.push_back(e.kind);
        NetWatchMessage m;
        if (e.kind == NET_LINK_RECEIVED && net_watch_decode(e.data, e.size, &m, nullptr, 0))
            p->got.push_back(m);
    }
}

// Services the links given, a millisecond apart, until `done` or `seconds` pass.
template <typename Done>
bool service_until(const std::vector<Peer *> &peers, Done done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        // All ends run on this one thread, so a peer left out of the list does nothing while the
        // others wait for it.
        for (Peer *p : peers) take(p);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool send(NetLink *link, const NetMessage &m) {
    unsigned char bytes[NET_MESSAGE_MAX];
    const size_t size = net_message_encode(m, bytes, sizeof bytes);
    // False also when the message could not be encoded, in which case nothing is sent.
    return size && net_link_send(link, bytes, size, true);
}

// The host's expected greeting and the watchers' own both come from here, so they agree.
NetHello hello() {
    return net_hello_make(0xabcdef, 3695, 600);
}

class Watchers : public ::testing::Test {
  protected:
    Peer host{}, player{};
    std::vector<Peer> watchers;
    char why[256] = "";

    void SetUp() override {
        // Port 0 asks for any free port; `address()` reads back the one given, so it needs the
        // host's link open.
        host.link = net_link_host(0, why, sizeof why);
        ASSERT_NE(host.link, nullptr) << why;
        net_watchers_hello(net_link_watchers(host.link), hello());
        // A link here only means that joining has begun; `watch()` is what waits for the player's
        // NET_LINK_CONNECTED.
        player.link = net_link_join(address().c_str(), why, sizeof why);
        ASSERT_NE(player.link, nullptr) << why;
        // Room for the eight and the ninth, so `push_back` never moves the peers that `all()`
        // points to.
        watchers.reserve(NET_WATCHERS_MAX + 1);
    }
    void TearDown() override {
        for (Peer &w : watchers) net_link_close(w.link, 0);
        net_link_close(player.link, 0);
        net_link_close(host.link, 0);
    }
    std::string address() { return "127.0.0.1:" + std::to_string(net_link_port(host.link)); }
    NetWatchers *list() { return net_link_watchers(host.link); }

    std::vector<Peer *> all() {
        std::vector<Peer *> out = {&host, &player};
        for (Peer &w : watchers) out.push_back(&w);
        return out;
    }

    // `n` watchers more, each greeted once connected.
    void watch(int n) {
        // A failed assertion in here ends only this function, not the test that called it, which
        // goes on to its own check of the count.
        for (int i = 0; i < n; i++) {
            watchers.push_back(
                Peer{net_link_watch(address().c_str(), why, sizeof why), {}, {}, false});
            ASSERT_NE(watchers.back().link, nullptr) << why;
        }
        ASSERT_TRUE(service_until(
            all(),
            [&] {
                // The condition also does the greeting, since a watcher can send its HELLO only
                // once its connection has shown up in a pass.
                bool all_in = true;
                for (Peer &w : watchers) {
                    // `greeted` keeps the HELLO to one, as a second would get the watcher dropped;
                    // if sending fails it stays false and the next pass tries again.
                    if (w.has(NET_LINK_CONNECTED) && !w.greeted) {
                        NetMessage m = {};
                        m.type = NET_MSG_HELLO;
                        m.hello = hello();
                        w.greeted = send(w.link, m);
                    }
                    // A watcher is settled once refused or once its first message is the WELCOME.
                    // Counting the refusal lets the ninth finish without waiting out the ten
                    // seconds.
                    all_in = all_in && (w.has(NET_LINK_REFUSED) ||
                                        (!w.got.empty() && w.got[0].type == NET_MSG_WELCOME));
                }
                return all_in && player.has(NET_LINK_CONNECTED);
            },
            10));
    }
};

TEST_F(Watchers, EightWatchBesideThePlayerAndANinthIsTurnedAway) {
    watch(NET_WATCHERS_MAX);
    EXPECT_EQ(net_watchers_count(list()), NET_WATCHERS_MAX);
    // Captured only from here, so the line found must come from the ninth's arrival.
    testing::internal::CaptureStderr();
    watch(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(watchers.back().has(NET_LINK_REFUSED));
    EXPECT_NE(err.find("a watcher turned away"), std::string::npos) << err;
    EXPECT_EQ(net_watchers_count(list()), NET_WATCHERS_MAX);
    // Every watcher gets the round from its start: the ROUND, then the ticks in runs.
    net_watchers_round_begin(list());
    for (int t = 0; t < 200; t++)
        net_watchers_confirmed(list(), tick_word_player_bits(t % 2) & 0x3, 1000 + t);
    // Adds up ticks rather than messages, since how the 200 are split into runs is left to the
    // sender.
    auto ticks_got = [](const Peer &w) {
        size_t n = 0;
        for (const NetWatchMessage &m : w.got) n += m.type == NET_MSG_WATCH_TICKS ? m.count : 0;
        return n;
    };
    ASSERT_TRUE(service_until(
        all(),
        [&] {
            // Stops at the eighth: the refused ninth sits last in the list and gets no ticks.
            for (int i = 0; i < NET_WATCHERS_MAX; i++)
                if (ticks_got(watchers[i]) < 200) return false;
            return true;
        },
        10));
    const Peer &one = watchers[0];
    ASSERT_GE(one.got.size(), 2u);
    EXPECT_EQ(one.got[1].type, NET_MSG_WATCH_ROUND);
    uint32_t next = 0;
    std::vector<uint64_t> sums;
    for (size_t i = 2; i < one.got.size(); i++) {
        // `got[0]` is the WELCOME and `got[1]` the ROUND, so runs start at 2. Each must begin
        // where the last ended, which rules out gaps, repeats and disorder.
        EXPECT_EQ(one.got[i].first, next);
        next += uint32_t(one.got[i].count);
        if (one.got[i].summed) sums.push_back(one.got[i].checksum);
    }
    // Tick t was confirmed with checksum 1000 + t, and runs ending at 60, 120 and 180 carry that
    // of their last tick, 59, 119 and 179. Ticks 180 to 199 reach no sixtieth and add none.
    EXPECT_EQ(sums, (std::vector<uint64_t>{1059, 1119, 1179}));
    // The player's link goes on as before.
    NetMessage bye = {};
    bye.type = NET_MSG_BYE;
    ASSERT_TRUE(send(player.link, bye));
    EXPECT_TRUE(service_until(
        all(), [&] { return host.has(NET_LINK_RECEIVED); }, 10));
    for (int kind : host.kinds) EXPECT_NE(kind, NET_LINK_TIMED_OUT);
}

// Junk from a watcher is ignored; a message no watcher may send (commands, a second
// greeting) drops it, with one line on the host's stderr and its own event.
TEST_F(Watchers, JunkIsIgnoredAndAMessageOutOfPlaceDropsTheWatcher) {
    watch(2);
    ASSERT_EQ(net_watchers_count(list()), 2);
    const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
    for (int i = 0; i < 50; i++) {
        // Sizes go from 1 to 4 bytes and the last argument alternates, so the odd sizes go with 0
        // and the even ones with 1.
        net_link_send(watchers[0].link, junk, 1 + i % sizeof junk, i % 2);
        net_link_send(watchers[1].link, junk, 1 + i % sizeof junk, i % 2);
    }
    // The condition is never true, so this runs for the full 0.3 seconds, giving the junk time to
    // arrive and a wrong drop time to show.
    service_until(
        all(), [] { return false; }, 0.3);
    EXPECT_EQ(net_watchers_count(list()), 2);
    NetMessage input = {};
    input.type = NET_MSG_INPUT;
    input.player = 1;
    input.count = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(send(watchers[1].link, input));
    const bool dropped = service_until(
        all(), [&] { return watchers[1].has(NET_LINK_DROPPED_RULES); }, 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dropped);
    EXPECT_NE(err.find("dropped: it broke the rules"), std::string::npos) << err;
    EXPECT_EQ(net_watchers_count(list()), 1);
    // The first watcher sent the same junk but no command, so it must stay.
    EXPECT_FALSE(watchers[0].has(NET_LINK_DROPPED_RULES));
}

// A watcher that stops answering (a stopped process) is dropped once silent for the
// host's timeout; what was sent it meanwhile stays within its window.
TEST_F(Watchers, ASilentWatcherIsDroppedAndCostsTheHostLittle) {
    net_link_set_timeout(host.link, 600);
    watch(1);
    ASSERT_EQ(net_watchers_count(list()), 1);
    net_watchers_round_begin(list());
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    bool gone = false;
    long longest_service_us = 0;
    for (int t = 0; t < 3000 && !gone; t++) {
        // A tick each pass keeps giving the host something to send to a watcher that takes nothing
        // in.
        net_watchers_confirmed(list(), 0, 0);
        const auto before = Clock::now();
        take(&host); // the watcher is never serviced again
        // The player must go on answering, or its link would fall silent along with the watcher's.
        take(&player);
        longest_service_us = std::max<long>(
            longest_service_us,
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count());
        gone = net_watchers_count(list()) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(gone);
    EXPECT_NE(err.find("dropped: it fell silent"), std::string::npos) << err;
    // Less than the 600 ms timeout, because the host may have last heard the watcher a little
    // before `start` was taken.
    EXPECT_GE(waited, 0.5);
    EXPECT_LT(longest_service_us, 100000);
}

} // namespace

namespace {

// A watcher that connects and never says who it is keeps its slot only for the timeout.
TEST_F(Watchers, OneThatNeverGreetsIsLetGo) {
    net_link_set_timeout(host.link, 400);
    // Made by hand rather than through `watch()`, which would send the HELLO. The watcher is still
    // serviced below, so its connection keeps answering and the drop comes from the missing
    // greeting, not from silence.
    watchers.push_back(Peer{net_link_watch(address().c_str(), why, sizeof why), {}, {}, true});
    ASSERT_NE(watchers.back().link, nullptr) << why;
    testing::internal::CaptureStderr();
    const bool dropped = service_until(
        all(), [&] { return watchers.back().has(NET_LINK_DROPPED_RULES); }, 10);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dropped);
    EXPECT_NE(err.find("dropped: it never said who it is"), std::string::npos) << err;
}

} // namespace

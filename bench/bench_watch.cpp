// bench_watch.cpp -- watching a round from another machine: a watcher joining 3 minutes
// into a round, from its connection to the live edge (the round's ticks sent over
// loopback, then stepped without drawing, every 60th checked); and a host's tick and
// frame with 8 watchers fed beside it, side by side with none
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/round.h"
#include "game/session.h"
#include "game/tick_word.h"
#include "net/link.h"
#include "net/watch_stream.h"
#include "net/watchers.h"
#include "support.h"

namespace {

enum { THREE_MINUTES = 3 * 60 * 60 };

NetHello bench_hello() {
    return net_hello_make(1, 2, 3);
}

// The players' commands at tick t: walking, jumping and blowing by turns.
TickCommands scripted(long t) {
    TickCommands c = {};
    static const unsigned moves[] = {ASK_RIGHT, ASK_LEFT | ASK_JUMP, ASK_BLOW, ASK_LEFT, 0};
    c.asked[0] = moves[(t / 40) % 5];
    c.asked[1] = moves[(t / 55 + 2) % 5];
    return c;
}

RoundState fresh_round() {
    RoundState r = {};
    session_new_game(&r, 2);
    session_setup_round(&r, SESSION_FIRST_ROUND, round_jingle_waits(nullptr, nullptr));
    return r;
}

struct Watching {
    NetLink *host = nullptr;
    std::vector<NetLink *> watchers;

    // `n` watchers connected and greeted by a host.
    bool open(int n) {
        char why[200];
        host = net_link_host(0, why, sizeof why);
        if (!host) return false;
        net_watchers_hello(net_link_watchers(host), bench_hello());
        const std::string address = "127.0.0.1:" + std::to_string(net_link_port(host));
        for (int i = 0; i < n; i++)
            watchers.push_back(net_link_watch(address.c_str(), why, sizeof why));
        std::vector<bool> greeted(watchers.size());
        for (int tries = 0; tries < 5000; tries++) {
            net_link_service(host);
            for (size_t i = 0; i < watchers.size(); i++) {
                take(i);
                if (!greeted[i] && net_link_connected(watchers[i])) {
                    NetMessage m = {};
                    m.type = NET_MSG_HELLO;
                    m.hello = bench_hello();
                    unsigned char bytes[NET_MESSAGE_MAX];
                    const size_t size = net_message_encode(m, bytes, sizeof bytes);
                    greeted[i] = net_link_send(watchers[i], bytes, size, true);
                }
            }
            if (net_watchers_count(net_link_watchers(host)) == n) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Watcher i's messages, ticks appended to `words`, checksums to `sums`.
    void take(size_t i, std::vector<uint16_t> *words = nullptr,
              std::vector<uint64_t> *sums = nullptr) {
        net_link_service(watchers[i]);
        NetLinkEvent e;
        NetWatchMessage m;
        while (net_link_event(watchers[i], &e)) {
            if (!words || e.kind != NET_LINK_RECEIVED ||
                !net_watch_decode(e.data, e.size, &m, nullptr, 0) || m.type != NET_MSG_WATCH_TICKS)
                continue;
            words->insert(words->end(), m.words, m.words + m.count);
            if (m.summed) sums->push_back(m.checksum);
        }
    }
    ~Watching() {
        for (NetLink *w : watchers) net_link_close(w, 0);
        net_link_close(host, 0);
    }
};

} // namespace

// A watcher joining 3 minutes into a round: every tick sent it from the round's start
// over loopback, and stepped without drawing, each 60th checked against the host's sum,
// both games serviced once a loop tick. The time is from the round's start message to
// the live edge.
static void BM_WatchJoinThreeMinutesIn(benchmark::State &state) {
    Round *busy = bench_busy_round();
    if (!busy) return state.SkipWithError("no run directory");
    // The host's round, played beforehand: its words and checksums.
    std::vector<uint16_t> host_words;
    std::vector<uint64_t> host_sums;
    RoundState r = fresh_round();
    RoundEvents events;
    for (long t = 0; t < THREE_MINUTES; t++) {
        round_step(&r, busy->level, scripted(t), &events);
        host_words.push_back(tick_word_of(scripted(t)));
        if ((t + 1) % 60 == 0) host_sums.push_back(round_checksum(&r));
    }
    double worst = 0;
    long apart = 0;
    std::unique_ptr<Watching> w;
    for (auto _ : state) {
        state.PauseTiming();
        w.reset(new Watching);
        if (!w->open(1)) return state.SkipWithError("no loopback link");
        NetWatchers *list = net_link_watchers(w->host);
        net_watchers_round_begin(list);
        for (size_t t = 0; t < host_words.size(); t++)
            net_watchers_confirmed(list, host_words[t], (t + 1) % 60 ? 0 : host_sums[t / 60]);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint16_t> words;
        std::vector<uint64_t> sums;
        RoundState seen = fresh_round();
        size_t stepped = 0;
        // Each pass is a loop tick of both games, at the loop's 60 a second: the host
        // sends what the watcher's window lets go, the watcher steps what came at once.
        auto tick = start;
        while (stepped < host_words.size()) {
            tick += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(tick);
            net_link_service(w->host);
            w->take(0, &words, &sums);
            for (; stepped < words.size(); stepped++) {
                round_step(&seen, busy->level, tick_word_commands(words[stepped]), &events);
                if ((stepped + 1) % 60 == 0 && round_checksum(&seen) != sums[stepped / 60]) apart++;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = seconds > worst ? seconds : worst;
    }
    state.counters["ticks"] = THREE_MINUTES;
    state.counters["worst_seconds"] = worst;
    state.counters["apart"] = static_cast<double>(apart);
}
BENCHMARK(BM_WatchJoinThreeMinutesIn)->Unit(benchmark::kMillisecond)->Iterations(5);

// One tick and frame of the host's loop: the round stepped, its confirmed tick handed to
// the watchers, the link serviced, the frame drawn; with 0 and with 8 watchers, who take
// and acknowledge what comes outside the timing.
static void BM_HostTickAndFrame(benchmark::State &state) {
    Round *busy = bench_busy_round();
    if (!busy) return state.SkipWithError("no run directory");
    const int n = static_cast<int>(state.range(0));
    Watching w;
    if (!w.open(n)) return state.SkipWithError("no loopback link");
    NetWatchers *list = net_link_watchers(w.host);
    net_watchers_round_begin(list);
    RoundState r = fresh_round();
    RoundEvents events;
    long t = 0;
    for (auto _ : state) {
        const TickCommands c = scripted(t++);
        round_step(&r, busy->level, c, &events);
        net_watchers_confirmed(list, tick_word_of(c), round_checksum(&r));
        net_link_service(w.host);
        round_draw(&r, busy->level, busy->back_buffer);
        state.PauseTiming();
        for (int i = 0; i < n; i++) w.take(size_t(i));
        if (r.state == ROUND_LEAVE || t % 10000 == 0) r = fresh_round();
        state.ResumeTiming();
    }
    state.counters["watchers"] = net_watchers_count(list);
}
BENCHMARK(BM_HostTickAndFrame)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

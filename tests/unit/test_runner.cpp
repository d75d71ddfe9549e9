// test_runner.cpp -- the one round runner, fed by each source in turn: a scripted game
// played on two machines (the other machine played by the test over a loopback link that
// holds every message back, so this machine predicts and steps again), then its
// recorded ticks played at the keys, played back, and watched from a third machine (the
// test its host, over loopback), from the start and joining late. Every source gives the same
// ticks, the same checksums and the same sounds, each sound of a confirmed tick heard once, sounds
// that follow the state included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/record.h"
#include "game/tick_word.h"
#include "net/link.h"
#include "net/message.h"
#include "net/rollback.h"
#include "net/watch_stream.h"
#include "net/watchers.h"
#include "round_fixture.h"
#include "screens/netplay.h"
#include "screens/round_screen.h"
#include "test_support.h"

namespace {

// A bubble pops at age 420; a sound tied to the state rather than to a command, the
// kind a rule that only follows commands gets wrong. A bubble's first tick sounds too:
// a prediction that runs a released blow on a few ticks shows a bubble the round never
// has, and its sound must not be heard.
enum { POP_AGE = 420 };
void state_sounds(const RoundState *after, RoundEvents *events) {
    for (int i = 0; i < after->bubble_count; i++) {
        const int age = after->bubbles[i].age;
        if (age == 1 || age == POP_AGE)
            round_events_add(events, ROUND_EVENT_PLAY, SOUND_START, SOUND_PAN_CENTRE);
    }
}

struct Hold {
    int player;
    unsigned asked;
    int from, to; // ticks [from, to)
};

struct Script {
    const char *name;
    int ticks; // Esc on the last
    std::vector<Hold> holds;
    std::vector<int> pauses; // ticks with a pause press of player one's machine
};

enum { HURRY = 3600 + 95 };

// clang-format off
const Script scripts[] = {
    // Both blow in short bursts, walk and laugh; player two's bursts end while its
    // commands are on their way, so this machine's prediction blows on for a while.
    {"BurstsOfBubbles", 1000,
     {{0, ASK_BLOW, 100, 110}, {0, ASK_BLOW, 200, 240}, {0, ASK_RIGHT, 120, 300},
      {0, ASK_LAUGH, 330, 334}, {1, ASK_BLOW, 100, 104}, {1, ASK_BLOW, 150, 152},
      {1, ASK_BLOW, 230, 236}, {1, ASK_BLOW, 400, 401}, {1, ASK_LEFT, 110, 260},
      {1, ASK_JUMP, 300, 310}, {1, ASK_LAUGH, 500, 503}, {1, ASK_BLOW, 560, 700}},
     {720, 780}},
    // Into the hurry-up with bubbles popping around it.
    {"ThroughTheHurryUp", HURRY + 200,
     {{0, ASK_BLOW, HURRY - 500, HURRY - 300}, {1, ASK_BLOW, HURRY - 450, HURRY - 420},
      {1, ASK_BLOW, HURRY - 410, HURRY - 409}, {0, ASK_LEFT, 200, 900},
      {1, ASK_RIGHT, 200, 900}, {1, ASK_LAUGH, 300, 304}, {0, ASK_LAUGH, HURRY + 60, HURRY + 64}},
     {}},
};
// clang-format on

void PrintTo(const Script &s, std::ostream *os) {
    *os << s.name;
}

// Player `p`'s commands on its own machine at tick t, in asked[0] as commands_read
// gives this machine's player; Esc from the last tick on, on player one's machine.
TickCommands machine_tick(const Script &s, int p, long t) {
    TickCommands c = {};
    for (const Hold &h : s.holds)
        if (h.player == p && t >= h.from && t < h.to) c.asked[0] |= h.asked;
    if (p == 0) {
        for (int at : s.pauses)
            if (at == t) c.pressed |= COMMAND_PAUSE;
        if (t >= s.ticks - 1) c.held = c.pressed = COMMAND_LEAVE;
    }
    return c;
}

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the runner heard, in order.
std::vector<const SAMPLE *> heard() {
    std::vector<const SAMPLE *> out;
    for (const PlayedSound &p : sound_log.played) out.push_back(p.sample);
    return out;
}

// A message held back on its way, and the loop iteration it arrives at.
struct Held {
    long due;
    NetMessage message;
    bool reliable;
};
enum { HOLD_BACK = 4, MOST_ITERATIONS = 20000 };

class Runner : public RoundFixture, public ::testing::WithParamInterface<Script> {
  protected:
    ScratchDir dir; // the working folder, its media the run directory's
    NetLink *other = nullptr;
    Level *other_level = nullptr;
    NetRollback *other_session = nullptr;

    void SetUp() override {
        RoundFixture::SetUp();
        ASSERT_EQ(symlink(run_path("media").c_str(), dir.file("media").c_str()), 0);
        start_sample = fixture_sample();
        sound_log.position = 0; // a device plays every sound to its end
        round_state_sounds = state_sounds;
    }
    void TearDown() override {
        round_state_sounds = nullptr;
        round_screen_use(nullptr);
        if (other_session) net_rollback_free(other_session);
        if (other_level) level_free(other_level);
        if (other) net_link_close(other, 0);
        netplay_close(false);
        netplay_choose(NETPLAY_NONE, "", 0);
        start_sample = nullptr;
        RoundFixture::TearDown();
    }

    void connect() {
        other = host_joined_on_loopback();
        ASSERT_TRUE(other && net_link_connected(other));
        // The other machine starts the round as this one does.
        RoundState start = {};
        session_new_game(&start, 2);
        session_setup_round(&start, SESSION_FIRST_ROUND,
                            round_jingle_waits(hurry_up_sample, too_late_sample));
        other_level = load_level(start.plan.level);
        other_session = net_rollback_create(&start, other_level, {1, NET_MODE_ROLLBACK, 0});
        ASSERT_NE(other_session, nullptr);
    }

    // The other machine's part of one loop iteration: what reached it is taken in once
    // held back, its tick stepped with player two's commands for the tick they land on,
    // and what it sends held back before it goes.
    std::deque<Held> to_other, from_other;
    void other_machine(long i) {
        net_link_service(other);
        NetLinkEvent event;
        NetMessage m;
        char why[200];
        while (net_link_event(other, &event))
            if (event.kind == NET_LINK_RECEIVED &&
                net_message_decode(event.data, event.size, &m, why, sizeof why))
                to_other.push_back({i + HOLD_BACK, m, false});
        while (!to_other.empty() && to_other.front().due <= i) {
            ASSERT_TRUE(
                net_rollback_receive(other_session, to_other.front().message, why, sizeof why))
                << why;
            to_other.pop_front();
        }
        const Script &s = GetParam();
        NetSounds sounds;
        net_rollback_tick(other_session,
                          machine_tick(s, 1, net_rollback_local_ticks(other_session)), &sounds);
        bool reliable;
        while (net_rollback_outgoing(other_session, &m, &reliable))
            from_other.push_back({i + HOLD_BACK, m, reliable});
        while (!from_other.empty() && from_other.front().due <= i) {
            unsigned char bytes[NET_MESSAGE_MAX];
            size_t size = net_message_encode(from_other.front().message, bytes, sizeof bytes);
            net_link_send(other, bytes, size, from_other.front().reliable);
            from_other.pop_front();
        }
        net_link_service(other);
    }

    // The round on two machines, recorded at `path`; the rollbacks it took.
    long play_on_two_machines(const std::string &path) {
        connect();
        if (HasFatalFailure()) return 0;
        round_screen_use(&netplay_source);
        round_screen_record_first(path.c_str());
        testing::internal::CaptureStdout();
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        long mine = 0; // this machine's commands given so far
        for (long i = 0; loop.on != SCREEN_END && i < MOST_ITERATIONS; i++) {
            other_machine(i);
            if (HasFatalFailure()) break;
            usleep(300);
            loop_tick(&loop, machine_tick(GetParam(), 0, mine++));
        }
        loop_stop(&loop);
        const std::string out = testing::internal::GetCapturedStdout();
        long stepped = 0, again = 0, rollbacks = 0, waited = 0;
        int deepest = 0;
        EXPECT_EQ(sscanf(out.c_str(),
                         "network round: %ld ticks stepped, %ld stepped again in %ld rollbacks "
                         "(deepest %d), %ld waited for the other's commands, %ld let pass",
                         &stepped, &again, &rollbacks, &deepest, &waited, &let_pass),
                  6)
            << out;
        return rollbacks;
    }
    // Frames this machine let pass without a tick for the other to keep abreast: the
    // commands read on them go to no tick, so the script's Esc comes that much sooner.
    long let_pass = 0;

    // The recording's ticks played at the keys, recorded at `path`.
    void play_at_the_keys(const Recording &rec, const std::string &path) {
        round_screen_new_game(rec.header.players);
        round_screen_use(&keys_source);
        round_screen_record_first(path.c_str());
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (size_t t = 0; loop.on != SCREEN_END && t < rec.ticks.size(); t++)
            loop_tick(&loop, record_commands(&rec, t));
        EXPECT_EQ(loop.on, SCREEN_END) << "Esc on the last tick ends it";
        loop_stop(&loop);
    }

    // The recording's ticks watched from this machine, the test the host: the first
    // `late` of them there before the watcher's round starts, the rest one an iteration.
    // Recorded at `path`; the ticks the watcher caught up with silently. `wrong_sum`:
    // the host's checksum after that tick is not the state's (0: all are).
    long play_watched(const Recording &rec, const std::string &path, size_t late,
                      size_t wrong_sum = 0) {
        char why[200] = "";
        NetLink *host = net_link_host(0, why, sizeof why);
        EXPECT_NE(host, nullptr) << why;
        if (!host) return 0;
        NetWatchers *watchers = net_link_watchers(host);
        net_watchers_hello(watchers, netplay_hello());
        netplay_choose(NETPLAY_WATCH, "127.0.0.1", net_link_port(host));
        EXPECT_TRUE(netplay_open()) << netplay_notice_text();
        NetLink *link = netplay_link();
        bool round_came = false;
        NetMessage hello = {};
        hello.type = NET_MSG_HELLO;
        hello.hello = netplay_hello();
        // The lobby's part: the greeting, then the round's start.
        for (int i = 0; i < 3000 && !round_came; i++) {
            net_link_service(host);
            net_link_service(link);
            NetLinkEvent event;
            NetWatchMessage m;
            while (net_link_event(link, &event)) {
                if (event.kind == NET_LINK_CONNECTED) netplay_send(hello, true);
                round_came = round_came ||
                             (event.kind == NET_LINK_RECEIVED && netplay_decode_watch(event, &m) &&
                              m.type == NET_MSG_WATCH_ROUND);
            }
            if (i == 0 || net_watchers_count(watchers) == 0) continue;
            if (i % 1000 == 1) net_watchers_round_begin(watchers); // once greeted
            usleep(1000);
        }
        EXPECT_TRUE(round_came);
        size_t fed = 0;
        auto feed = [&] {
            const size_t t = fed++;
            uint64_t sum = (t + 1) % 60 == 0 ? rec.checksums[(t + 1) / 60 - 1] : 0;
            if (t + 1 == wrong_sum) sum ^= 1;
            net_watchers_confirmed(watchers, tick_word_of(record_commands(&rec, t)), sum);
        };
        while (fed < late) feed();
        round_screen_use(&watch_source);
        round_screen_record_first(path.c_str());
        testing::internal::CaptureStdout();
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (long i = 0; loop.on != SCREEN_END && i < MOST_ITERATIONS; i++) {
            if (fed < rec.ticks.size()) feed();
            net_link_service(host);
            usleep(300);
            loop_tick(&loop, TickCommands{});
        }
        EXPECT_EQ(loop.on, SCREEN_END);
        loop_stop(&loop);
        net_link_close(host, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        long ticks = 0, quiet = 0;
        EXPECT_EQ(sscanf(out.c_str(), "watched round: %ld ticks, %ld caught up", &ticks, &quiet), 2)
            << out;
        EXPECT_EQ(ticks, wrong_sum ? long(wrong_sum) : long(rec.ticks.size()));
        return quiet;
    }

    void play_back(const Recording &rec) {
        round_screen_play(&rec, false);
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (size_t t = 0; loop.on != SCREEN_END && t <= rec.ticks.size(); t++)
            loop_tick(&loop, TickCommands{});
        EXPECT_EQ(loop.on, SCREEN_END);
        loop_stop(&loop);
    }
};

// The pops and first ticks of bubbles the round has, stepped straight from the ticks,
// on the ticks from `from` on.
int state_sounds_of(const Recording &rec, size_t from = 0) {
    RoundState r = {};
    session_new_game(&r, rec.header.players);
    session_setup_round(&r, rec.header.round,
                        {int(rec.header.hurry_up_wait), int(rec.header.too_late_wait)});
    Level *level = load_level(r.plan.level);
    int count = 0;
    for (size_t t = 0; t < rec.ticks.size(); t++) {
        RoundEvents events;
        round_step(&r, level, record_commands(&rec, t), &events);
        for (int i = 0; i < events.count && t >= from; i++)
            count +=
                events.events[i].kind == ROUND_EVENT_PLAY && events.events[i].sound == SOUND_START;
    }
    level_free(level);
    return count;
}

TEST_P(Runner, EverySourceGivesTheSameTicksChecksumsAndSounds) {
    const std::string net_path = dir.file("net.rec"), keys_path = dir.file("keys.rec");
    const long rollbacks = play_on_two_machines(net_path);
    ASSERT_FALSE(HasFailure());
    EXPECT_GT(rollbacks, 0) << "the held-back link made this machine step again";
    const std::vector<const SAMPLE *> on_two_machines = heard();
    Recording rec;
    char why[300] = "";
    ASSERT_TRUE(record_load(net_path.c_str(), &rec, why, sizeof why)) << why;
    EXPECT_GE(rec.ticks.size() + size_t(let_pass), size_t(GetParam().ticks));
    const int pops = state_sounds_of(rec);
    EXPECT_GT(pops, 0) << "the row blows bubbles";

    fake_sound_install();
    sound_log.position = 0;
    play_at_the_keys(rec, keys_path);
    const std::vector<const SAMPLE *> at_the_keys = heard();
    EXPECT_EQ(file_bytes(keys_path), file_bytes(net_path)) << "the same ticks and checksums";

    fake_sound_install();
    sound_log.position = 0;
    play_back(rec);
    const std::vector<const SAMPLE *> played_back = heard();
    const PlaybackReport report = round_screen_playback_report();
    EXPECT_EQ(report.apart_at, 0);
    EXPECT_EQ(report.checksum, rec.final_checksum);

    // Watched from the start: the same ticks, checksums and sounds, live.
    fake_sound_install();
    sound_log.position = 0;
    const std::string watch_path = dir.file("watch.rec");
    EXPECT_EQ(play_watched(rec, watch_path, 0), 0) << "nothing to catch up with";
    const std::vector<const SAMPLE *> watched = heard();
    EXPECT_EQ(file_bytes(watch_path), file_bytes(net_path));
    EXPECT_EQ(round_screen_playback_report().checksum, rec.final_checksum);

    // The same sounds in the same order from every source, each once: the state's as
    // often as the round has them.
    EXPECT_EQ(on_two_machines, at_the_keys);
    EXPECT_EQ(played_back, at_the_keys);
    EXPECT_EQ(watched, at_the_keys);
    int state_heard = 0;
    for (const SAMPLE *s : at_the_keys) state_heard += s == start_sample;
    EXPECT_EQ(state_heard, pops);
    EXPECT_GT(times_played(laugh_samples[0]) + times_played(laugh_samples[1]), 0);
}

// Joining late, all but the last five seconds of the round there already: the watcher steps it at
// once without its sounds, then plays on, and its recording is still the players'.
TEST_P(Runner, AWatcherJoiningLateCatchesUpSilently) {
    const std::string net_path = dir.file("net.rec"), watch_path = dir.file("late.rec");
    play_on_two_machines(net_path);
    ASSERT_FALSE(HasFailure());
    Recording rec;
    char why[300] = "";
    ASSERT_TRUE(record_load(net_path.c_str(), &rec, why, sizeof why)) << why;
    const size_t late = rec.ticks.size() - 300;
    fake_sound_install();
    const long quiet = play_watched(rec, watch_path, late);
    // What is left once caught up plays on with the delay.
    EXPECT_GE(quiet, long(late) - 200) << "all but the last ticks before the live edge";
    EXPECT_LE(quiet, long(late));
    EXPECT_EQ(file_bytes(watch_path), file_bytes(net_path));
    // The ticks caught up with are not heard; every one after is.
    int pops_heard = 0;
    for (const SAMPLE *s : heard()) pops_heard += s == start_sample;
    EXPECT_EQ(pops_heard, state_sounds_of(rec, size_t(quiet)));
    EXPECT_LT(pops_heard, state_sounds_of(rec));
}

// A watcher whose state goes apart from the host's checksums stops there, with one line.
TEST_P(Runner, AWatcherGoneApartStops) {
    const std::string net_path = dir.file("net.rec");
    play_on_two_machines(net_path);
    ASSERT_FALSE(HasFailure());
    Recording rec;
    char why[300] = "";
    ASSERT_TRUE(record_load(net_path.c_str(), &rec, why, sizeof why)) << why;
    testing::internal::CaptureStderr();
    play_watched(rec, dir.file("apart.rec"), 0, 240);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("went apart from the one watched at tick 240"), std::string::npos) << err;
    EXPECT_EQ(round_screen_playback_report().ticks, 240);
}

INSTANTIATE_TEST_SUITE_P(Games, Runner, ::testing::ValuesIn(scripts),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

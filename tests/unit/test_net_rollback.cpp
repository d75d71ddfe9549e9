// test_net_rollback.cpp -- a round stepped by two sessions that exchange their commands
// through an in-memory pipe with delays, jitter, loss and reordering, against a plain
// replay of the same commands on one state
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/record.h"
#include "game/tick_word.h"
#include "media/sound.h"
#include "net/message.h"
#include "net/rollback.h"
#include "round_fixture.h"

namespace {

enum { FLOOR_Y = 191 };

// ---- The script: what each player's machine reads, by the tick it lands on ----------

struct ScriptRow {
    unsigned asked;
    int ticks;
};
// Walking, blowing, jumping, laughing; each player's table its own length, so the two
// drift apart and the other's commands change at every sort of moment.
const ScriptRow script_one[] = {
    {ASK_RIGHT, 40},
    {ASK_BLOW, 6},
    {ASK_JUMP, 30},
    {ASK_LEFT, 50},
    {ASK_LAUGH, 8},
    {ASK_JUMP | ASK_RIGHT, 25},
    {ASK_BLOW | ASK_LEFT, 30},
    {0, 20},
};
const ScriptRow script_two[] = {
    {ASK_LEFT, 33},  {ASK_LAUGH, 5}, {ASK_JUMP | ASK_LEFT, 27},  {ASK_BLOW, 11},
    {ASK_RIGHT, 45}, {0, 7},         {ASK_BLOW | ASK_RIGHT, 19}, {ASK_LAUGH | ASK_JUMP, 9},
};

template <size_t N> unsigned script_asked(const ScriptRow (&rows)[N], uint32_t tick) {
    int total = 0;
    for (const ScriptRow &r : rows) total += r.ticks;
    int at = static_cast<int>(tick % static_cast<uint32_t>(total));
    for (const ScriptRow &r : rows) {
        if (at < r.ticks) return r.asked;
        at -= r.ticks;
    }
    return 0;
}

// The round of the test: both players in play `to_hurry_up` ticks before the hurry-up,
// through it and the too-late jingle; player two pauses at PAUSE_AT, player one goes
// on PAUSE_TICKS later, and player two leaves with Esc at LEAVE_AT.
enum { TO_HURRY_UP = 1500, PAUSE_AT = 700, PAUSE_TICKS = 40, LEAVE_AT = 2800 };

// What player `p`'s machine reads on the frame whose commands land on `tick`: its
// actions in asked[0], as on a machine's player-one keys.
TickCommands script(int p, uint32_t tick) {
    TickCommands c{};
    c.asked[0] = p == 0 ? script_asked(script_one, tick) : script_asked(script_two, tick);
    if (p == 1 && tick == PAUSE_AT) c.pressed |= COMMAND_PAUSE;
    if (p == 0 && tick == PAUSE_AT + PAUSE_TICKS) c.pressed |= COMMAND_PAUSE;
    if (p == 1 && tick == LEAVE_AT) c.held |= c.pressed |= COMMAND_LEAVE;
    return c;
}

// Both players' commands of `tick` as one game would step them, built from the script
// without the session: player `p`'s first delay[p] ticks have none.
TickCommands expected_commands(uint32_t tick, const int delay[2]) {
    TickCommands merged{};
    for (int p = 0; p < 2; p++) {
        if (tick < static_cast<uint32_t>(delay[p])) continue;
        const TickCommands c = script(p, tick);
        merged.asked[p] = c.asked[0];
        merged.held |= c.held;
        merged.pressed |= c.pressed;
    }
    return merged;
}

// ---- The pipe ---------------------------------------------------------------------

struct NetPath {
    int delay;    // frames each way
    int jitter;   // up to this many frames more, so packets overtake each other
    int loss_pct; // of the unreliable ones
};

struct Packet {
    int due; // frame it arrives on
    long order;
    std::vector<unsigned char> bytes;
};

// One direction: unreliable packets arrive late, out of order or never; reliable ones
// late but all, in their order, as ENet's reliable channel delivers them.
struct Pipe {
    NetPath path;
    std::mt19937 random;
    std::vector<Packet> flying;
    long sent = 0;
    int last_reliable_due = 0;

    void send(int frame, const NetMessage &m, bool reliable) {
        Packet p{frame + path.delay, sent++, {}};
        p.bytes.resize(NET_MESSAGE_MAX);
        p.bytes.resize(net_message_encode(m, p.bytes.data(), p.bytes.size()));
        ASSERT_GT(p.bytes.size(), 0u);
        if (path.jitter) p.due += static_cast<int>(random() % (path.jitter + 1));
        if (reliable) {
            p.due = std::max(p.due, last_reliable_due);
            last_reliable_due = p.due;
        } else if (static_cast<int>(random() % 100) < path.loss_pct) {
            return;
        }
        flying.push_back(p);
    }

    // The packets due by `frame`, in arrival order.
    std::vector<Packet> arrive(int frame) {
        std::vector<Packet> now;
        for (auto it = flying.begin(); it != flying.end();)
            if (it->due <= frame) {
                now.push_back(*it);
                it = flying.erase(it);
            } else {
                ++it;
            }
        std::stable_sort(now.begin(), now.end(), [](const Packet &a, const Packet &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        return now;
    }
};

// ---- Two games ----------------------------------------------------------------------

// One machine's side of the game: its session and all it handed out.
struct Side {
    NetRollback *session = nullptr;
    int player;
    int result = NET_TICK_STEPPED;
    std::vector<NetConfirmed> confirmed;
    std::vector<std::pair<int, int>> heard; // kind and sound of each sound handed out
    std::string fault;
};

std::vector<std::pair<int, int>> sorted(std::vector<std::pair<int, int>> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class TwoGames : public RoundFixture {
  protected:
    Side side[2];
    Pipe pipe[2]; // pipe[p] carries what side p sends
    RoundState start;
    TickCommands (*commands)(int, uint32_t) = script; // what each machine reads

    void SetUp() override {
        RoundFixture::SetUp();
        Level *level = fixture_box_level();
        fixture_set_solid(level, 19, 4, 14);
        fixture_set_solid(level, 13, 20, 30);
        play_from(level, 100, FLOOR_Y, 180, FLOOR_Y);
        round.play_ticks = HURRY_UP_TICKS - TO_HURRY_UP;
        start = round;
    }
    void TearDown() override {
        for (Side &s : side) net_rollback_free(s.session);
        RoundFixture::TearDown();
    }

    void open(int mode, const int delay[2], NetPath path, unsigned seed) {
        for (int p = 0; p < 2; p++) {
            side[p].player = p;
            side[p].session = net_rollback_create(&start, level, {p, mode, delay[p]});
            ASSERT_NE(side[p].session, nullptr);
            pipe[p] = Pipe{path, std::mt19937(seed + p), {}, 0, 0};
        }
    }

    // One frame of side `p`: what arrived taken in, one tick, the rest handed out.
    void frame_of(int p, int frame) {
        Side &s = side[p];
        for (const Packet &packet : pipe[1 - p].arrive(frame)) {
            NetMessage m;
            char why[128];
            ASSERT_TRUE(
                net_message_decode(packet.bytes.data(), packet.bytes.size(), &m, why, sizeof why))
                << why;
            ASSERT_TRUE(net_rollback_receive(s.session, m, why, sizeof why)) << why;
        }
        if (s.result == NET_TICK_OVER || s.result == NET_TICK_APART) return;
        NetSounds sounds;
        s.result =
            net_rollback_tick(s.session, commands(p, net_rollback_local_ticks(s.session)), &sounds);
        for (int i = 0; i < sounds.count; i++)
            s.heard.push_back({sounds.events[i].kind, sounds.events[i].sound});
        NetConfirmed c;
        while (net_rollback_confirmed(s.session, &c)) s.confirmed.push_back(c);
        NetMessage m;
        bool reliable;
        while (net_rollback_outgoing(s.session, &m, &reliable)) pipe[p].send(frame, m, reliable);
        s.fault = net_rollback_fault(s.session);
    }

    // Both games frame by frame until both are done, or `frames` have passed.
    // The joiner's game starts `late` frames after the host's.
    void play(int frames, int late = 0) {
        for (int f = 0; f < frames; f++) {
            frame_of(0, f);
            if (f >= late) frame_of(1, f);
            if (HasFatalFailure()) return;
            bool done = true;
            for (Side &s : side)
                done = done && (s.result == NET_TICK_OVER || s.result == NET_TICK_APART);
            if (done) return;
        }
    }
};

struct Case {
    const char *name;
    int mode;
    int delay[2]; // input delay of each side
    NetPath path;
    int late = 0; // frames the joiner's game starts after the host's
};

// The same round as the two games played it, stepped plainly on one state from the
// script: every tick the games confirmed has the script's commands and the replay's
// state after it, the sounds each game played are the replay's, each once, and both
// games end on the tick the replay ends.
TEST_F(TwoGames, BothGamesStepTheReplaysStateAtEveryConfirmedTick) {
    const Case cases[] = {
        {"rollback, no delay", NET_MODE_ROLLBACK, {0, 0}, {0, 0, 0}},
        {"rollback, 1 tick", NET_MODE_ROLLBACK, {0, 0}, {1, 0, 0}},
        {"rollback, 4 ticks, jitter", NET_MODE_ROLLBACK, {0, 0}, {3, 2, 0}},
        {"rollback, 5 ticks, 5% loss", NET_MODE_ROLLBACK, {0, 0}, {5, 0, 5}},
        {"rollback, 9 ticks, jitter, 10% loss", NET_MODE_ROLLBACK, {0, 0}, {7, 4, 10}},
        {"rollback with a delay each", NET_MODE_ROLLBACK, {2, 1}, {6, 3, 5}},
        {"rollback, the joiner 90 frames late", NET_MODE_ROLLBACK, {0, 0}, {5, 2, 5}, 90},
        {"lockstep, no delay", NET_MODE_LOCKSTEP, {0, 0}, {0, 0, 0}},
        {"lockstep, 3 ticks' delay, 9 ticks", NET_MODE_LOCKSTEP, {3, 3}, {9, 0, 0}},
        {"lockstep, jitter, 10% loss", NET_MODE_LOCKSTEP, {4, 2}, {4, 5, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (Side &s : side) {
            net_rollback_free(s.session);
            s = Side{};
        }
        open(c.mode, c.delay, c.path, 7);
        play(4 * LEAVE_AT, c.late); // lockstep waits out each round trip beyond its delay
        ASSERT_FALSE(HasFatalFailure());

        // The plain replay.
        RoundState replay = start;
        RoundEvents events;
        std::vector<std::pair<int, int>> replay_heard;
        std::vector<uint64_t> after;
        std::vector<TickCommands> commands;
        for (uint32_t t = 0; replay.state != ROUND_LEAVE; t++) {
            ASSERT_LT(t, 2u * LEAVE_AT) << "the script's round never ends";
            commands.push_back(expected_commands(t, c.delay));
            round_step(&replay, level, commands.back(), &events);
            after.push_back(round_checksum(&replay));
            for (int i = 0; i < events.count; i++)
                replay_heard.push_back({events.events[i].kind, events.events[i].sound});
        }
        ASSERT_GT(replay.play_ticks, TOO_LATE_TICKS) << "the script plays past both jingles";

        for (Side &s : side) {
            SCOPED_TRACE(s.player == 0 ? "host" : "joiner");
            EXPECT_EQ(s.result, NET_TICK_OVER);
            EXPECT_EQ(s.fault, "");
            ASSERT_EQ(s.confirmed.size(), after.size());
            for (uint32_t t = 0; t < after.size(); t++) {
                const NetConfirmed &n = s.confirmed[t];
                ASSERT_EQ(n.tick, t);
                ASSERT_EQ(tick_word_of(n.commands), tick_word_of(commands[t])) << t;
                ASSERT_EQ(n.state_after, after[t]) << "tick " << t;
            }
            EXPECT_EQ(sorted(s.heard), sorted(replay_heard));
            const NetRollbackStats st = net_rollback_stats(s.session);
            if (c.mode == NET_MODE_LOCKSTEP) {
                EXPECT_EQ(st.ticks_restepped, 0);
            } else if (c.path.delay + c.path.jitter > 0) {
                EXPECT_GT(st.rollbacks, 0);
                if (c.late) continue;
                EXPECT_LE(st.deepest_rollback, 2 * (c.path.delay + c.path.jitter) + 2);
                EXPECT_LE(static_cast<double>(st.ticks_restepped) / st.rollbacks,
                          c.path.delay + c.path.jitter + 1)
                    << "a correction goes back no further than the commands took to come";
                EXPECT_EQ(st.ticks_stalled, 0) << "a rollback of this depth never waits";
            }
        }
    }
}

// A game that starts its round later than the other is waited for: the one ahead lets
// a frame pass now and then until the two are abreast, and from then on neither waits.
TEST_F(TwoGames, AGameThatStartsLateIsCaughtUpWith) {
    enum { LATE = 40, PATH = 3 };
    const int delay[2] = {0, 0};
    open(NET_MODE_ROLLBACK, delay, {PATH, 0, 0}, 5);
    play(LATE + 15 * 60, LATE);
    const NetRollbackStats early = net_rollback_stats(side[0].session);
    const int apart = static_cast<int>(net_rollback_local_ticks(side[0].session)) -
                      static_cast<int>(net_rollback_local_ticks(side[1].session));
    EXPECT_LE(std::abs(apart), 2);
    EXPECT_GE(early.frames_eased, LATE / 2 - 2);
    EXPECT_LE(early.frames_eased, LATE + 2);
    EXPECT_EQ(early.ticks_stalled, 0) << "easing off is no wait for commands";
    EXPECT_EQ(net_rollback_stats(side[1].session).ticks_stalled, 0);
    EXPECT_EQ(net_rollback_stats(side[1].session).frames_eased, 0);
    // Abreast now: a further stretch of play needs no wait and no deep rollback.
    const NetRollbackStats before[2] = {early, net_rollback_stats(side[1].session)};
    for (int f = LATE + 15 * 60; f < LATE + 25 * 60; f++) {
        frame_of(0, f);
        frame_of(1, f);
    }
    for (int p = 0; p < 2; p++) {
        const NetRollbackStats after = net_rollback_stats(side[p].session);
        EXPECT_EQ(after.ticks_stalled, before[p].ticks_stalled) << p;
        EXPECT_EQ(after.frames_eased, before[p].frames_eased) << p;
        EXPECT_EQ(side[p].fault, "");
    }
}

// The replay of `commands` from the start: the state after each tick, and the ticks
// whose steps asked for player `p`'s laugh.
struct Replay {
    std::vector<uint64_t> after;
    std::vector<uint32_t> laughs;
};
Replay replay_of(RoundState state, const Level *level, TickCommands (*commands)(int, uint32_t),
                 uint32_t ticks, int p) {
    Replay r;
    RoundEvents events;
    for (uint32_t t = 0; t < ticks; t++) {
        TickCommands both{};
        for (int q = 0; q < 2; q++) {
            const TickCommands c = commands(q, t);
            both.asked[q] = c.asked[0];
            both.held |= c.held;
            both.pressed |= c.pressed;
        }
        round_step(&state, level, both, &events);
        r.after.push_back(round_checksum(&state));
        for (int i = 0; i < events.count; i++)
            if (events.events[i].kind == ROUND_EVENT_PLAY &&
                events.events[i].sound == sound_laughs[p])
                r.laughs.push_back(t);
    }
    return r;
}

// Player two holds its laugh for four seconds, player one stands still.
enum { LAUGH_FROM = 60, LAUGH_TO = 300 };
TickCommands held_laugh(int p, uint32_t tick) {
    TickCommands c{};
    if (p == 1 && tick >= LAUGH_FROM && tick < LAUGH_TO) c.asked[0] = ASK_LAUGH;
    return c;
}

// A laugh held on the other machine is guessed like any other held command: the picture
// shows it laughing on every tick the commands are still on their way, so the game
// goes back only where the laugh begins and ends; its sound waits until the tick that
// asked for it is confirmed, and sounds once.
TEST_F(TwoGames, AHeldLaughIsGuessedAndItsSoundWaitsForItsTick) {
    enum { PATH = 5, FRAMES = 400 };
    const int delay[2] = {0, 0};
    commands = held_laugh;
    open(NET_MODE_ROLLBACK, delay, {PATH, 0, 0}, 1);
    const Replay replay = replay_of(start, level, held_laugh, FRAMES, 1);
    ASSERT_GT(replay.laughs.size(), 3u) << "the held laugh laughs again and again";
    int guessed_right = 0;
    for (int f = 0; f < FRAMES; f++) {
        frame_of(0, f);
        frame_of(1, f);
        ASSERT_FALSE(HasFatalFailure());
        const uint32_t now = net_rollback_local_ticks(side[0].session);
        if (now > LAUGH_FROM + 2 * PATH && now < LAUGH_TO) {
            EXPECT_EQ(round_checksum(net_rollback_state(side[0].session)), replay.after[now - 1])
                << "the host's picture of tick " << now - 1;
            guessed_right++;
        }
        // The laughs heard so far are those of the confirmed ticks, no more.
        const size_t confirmed = side[0].confirmed.size();
        size_t due = 0;
        while (due < replay.laughs.size() && replay.laughs[due] < confirmed) due++;
        size_t heard = 0;
        for (const auto &h : side[0].heard)
            heard += h.first == ROUND_EVENT_PLAY && h.second == sound_laughs[1];
        EXPECT_EQ(heard, due) << "frame " << f;
    }
    EXPECT_GT(guessed_right, 100);
    EXPECT_LE(net_rollback_stats(side[0].session).rollbacks, 4)
        << "back only where the laugh begins and ends";
}

// On a link quicker than a tick, the game ahead steps every tick before the other's
// commands for it can be there, and takes every correction; the two take turns at it.
TEST_F(TwoGames, OnAQuickLinkBothGamesTakeTheirShareOfTheCorrections) {
    for (int path : {0, 1}) {
        SCOPED_TRACE(path);
        for (Side &s : side) {
            net_rollback_free(s.session);
            s = Side{};
        }
        const int delay[2] = {0, 0};
        open(NET_MODE_ROLLBACK, delay, {path, 0, 0}, 1);
        play(4 * LEAVE_AT);
        const NetRollbackStats host = net_rollback_stats(side[0].session),
                               joiner = net_rollback_stats(side[1].session);
        const long total = host.ticks_restepped + joiner.ticks_restepped;
        ASSERT_GT(total, 50);
        EXPECT_GE(3 * host.ticks_restepped, total) << host.ticks_restepped << " of " << total;
        EXPECT_GE(3 * joiner.ticks_restepped, total) << joiner.ticks_restepped << " of " << total;
        // Taking turns costs a frame let pass a turn, no more.
        EXPECT_LE(host.frames_eased + joiner.frames_eased, LEAVE_AT / (5 * 60) + 2);
        EXPECT_EQ(host.ticks_stalled + joiner.ticks_stalled, 0);
    }
}

// A state changed by hand on one side is found at the next checksum tick, on both.
TEST_F(TwoGames, GamesThatGoApartSayAtWhichTick) {
    const int delay[2] = {0, 0};
    open(NET_MODE_ROLLBACK, delay, {2, 0, 0}, 3);
    for (int f = 0; f < 100; f++) {
        frame_of(0, f);
        frame_of(1, f);
    }
    ASSERT_EQ(side[0].result, NET_TICK_STEPPED);
    const_cast<RoundState *>(net_rollback_state(side[1].session))->players[1].pose.x += 1;
    play(400);
    for (Side &s : side) {
        EXPECT_EQ(s.result, NET_TICK_APART);
        EXPECT_EQ(s.fault, "the two games went apart at tick 120");
        EXPECT_EQ(net_rollback_apart_tick(s.session), 120u);
        // What was confirmed before stays handed out; the recording ends there.
        EXPECT_GE(s.confirmed.size(), 119u);
    }
}

// The other game silent: rollback steps on NET_RING_TICKS ticks and then waits, keeping
// a press read meanwhile; lockstep waits at once. Both go on when it speaks again.
TEST_F(TwoGames, ASilentPeerMakesTheGameWaitAndPressesAreKept) {
    const int delay[2] = {0, 0};
    for (int mode : {int{NET_MODE_ROLLBACK}, int{NET_MODE_LOCKSTEP}}) {
        SCOPED_TRACE(mode);
        net_rollback_free(side[0].session);
        net_rollback_free(side[1].session);
        side[0] = side[1] = Side{};
        open(mode, delay, {0, 0, 0}, 1);
        const int ahead = mode == NET_MODE_ROLLBACK ? NET_RING_TICKS : 0;
        NetSounds sounds;
        TickCommands nothing{};
        for (int f = 0; f < ahead; f++)
            ASSERT_EQ(net_rollback_tick(side[0].session, nothing, &sounds), NET_TICK_STEPPED) << f;
        TickCommands pause{};
        pause.pressed = COMMAND_PAUSE;
        EXPECT_EQ(net_rollback_tick(side[0].session, pause, &sounds), NET_TICK_STALLED);
        EXPECT_EQ(net_rollback_tick(side[0].session, nothing, &sounds), NET_TICK_STALLED);
        EXPECT_EQ(net_rollback_state(side[0].session)->paused, 0);
        // The other game's commands arrive; the kept press pauses the next tick.
        NetMessage m{};
        m.type = NET_MSG_INPUT;
        m.player = 1;
        m.count = ahead + 4;
        char why[128];
        ASSERT_TRUE(net_rollback_receive(side[0].session, m, why, sizeof why)) << why;
        EXPECT_EQ(net_rollback_tick(side[0].session, nothing, &sounds), NET_TICK_STEPPED);
        EXPECT_NE(net_rollback_state(side[0].session)->paused, 0);
        EXPECT_EQ(net_rollback_stats(side[0].session).ticks_stalled, 2);
        EXPECT_EQ(net_rollback_stats(side[0].session).frames_eased, 0);
    }
}

// The frame that ends the round sends this machine's commands the other has not
// acknowledged once more, reliably, so the other game surely reaches the end too; then
// nothing more steps or goes out.
TEST_F(TwoGames, TheLastCommandsOfARoundGoReliably) {
    const int delay[2] = {0, 0};
    open(NET_MODE_ROLLBACK, delay, {0, 0, 0}, 1);
    NetSounds sounds;
    NetMessage m;
    bool reliable;
    for (int f = 0; f < 6; f++) {
        ASSERT_EQ(net_rollback_tick(side[0].session, TickCommands{}, &sounds), NET_TICK_STEPPED);
        while (net_rollback_outgoing(side[0].session, &m, &reliable)) EXPECT_FALSE(reliable);
    }
    TickCommands leave{};
    leave.held = COMMAND_LEAVE;
    NetMessage theirs{};
    theirs.type = NET_MSG_INPUT;
    theirs.player = 1;
    theirs.first = 0;
    theirs.count = 3;
    theirs.words[2] = tick_word_of(leave); // the other player's Esc on tick 2
    char why[128];
    ASSERT_TRUE(net_rollback_receive(side[0].session, theirs, why, sizeof why)) << why;
    EXPECT_EQ(net_rollback_tick(side[0].session, TickCommands{}, &sounds), NET_TICK_OVER);
    std::vector<std::pair<NetMessage, bool>> sent;
    while (net_rollback_outgoing(side[0].session, &m, &reliable)) sent.push_back({m, reliable});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().first.type, NET_MSG_INPUT);
    EXPECT_TRUE(sent.back().second);
    EXPECT_EQ(sent.back().first.first, 0u);
    EXPECT_GE(sent.back().first.count, 3);
    NetConfirmed c;
    uint32_t last = 0;
    while (net_rollback_confirmed(side[0].session, &c)) last = c.tick;
    EXPECT_EQ(last, 2u) << "the round ends on the tick of the Esc";
    EXPECT_EQ(net_rollback_tick(side[0].session, TickCommands{}, &sounds), NET_TICK_OVER);
    EXPECT_FALSE(net_rollback_outgoing(side[0].session, &m, &reliable));
}

// Messages that break the rules are refused with a line, and the session goes on as
// before them.
TEST_F(TwoGames, CommandsThatBreakTheRulesAreRefused) {
    const int delay[2] = {0, 0};
    open(NET_MODE_ROLLBACK, delay, {0, 0, 0}, 1);
    NetSounds sounds;
    for (int f = 0; f < 10; f++) net_rollback_tick(side[0].session, TickCommands{}, &sounds);
    NetMessage good{};
    good.type = NET_MSG_INPUT;
    good.player = 1;
    good.count = 5;
    good.words[2] = 1 << 5;
    char why[128];
    ASSERT_TRUE(net_rollback_receive(side[0].session, good, why, sizeof why)) << why;
    struct Row {
        const char *name;
        void (*change)(NetMessage *);
    };
    const Row rows[] = {
        {"this game's player",
         [](NetMessage *m) {
             m->player = 0;
             m->words[2] = 1;
         }},
        {"player three", [](NetMessage *m) { m->player = 2; }},
        {"this game's player's actions, on a new tick",
         [](NetMessage *m) { m->first = 5, m->count = 1, m->words[0] = 1; }},
        {"no ticks", [](NetMessage *m) { m->count = 0; }},
        {"more ticks than a message holds", [](NetMessage *m) { m->count = NET_INPUT_MAX + 1; }},
        {"another word for a tick", [](NetMessage *m) { m->words[2] = 2 << 5; }},
        {"ticks too far ahead",
         [](NetMessage *m) { m->first = 10 + NET_RING_TICKS + NET_INPUT_DELAY_MAX + 2; }},
        {"acknowledging ticks never sent", [](NetMessage *m) { m->acked = 11; }},
        {"a checksum of a tick to come",
         [](NetMessage *m) { m->type = NET_MSG_CHECKSUM, m->tick = 120; }},
    };
    for (const Row &r : rows) {
        NetMessage bad = good;
        r.change(&bad);
        why[0] = '\0';
        EXPECT_FALSE(net_rollback_receive(side[0].session, bad, why, sizeof why)) << r.name;
        EXPECT_NE(why[0], '\0') << r.name;
    }
    // The same commands again, and an older message overtaken by a newer, are no fault.
    good.first = 3;
    good.count = 2;
    good.words[0] = 0;
    good.words[1] = 0;
    EXPECT_TRUE(net_rollback_receive(side[0].session, good, why, sizeof why)) << why;
    EXPECT_EQ(net_rollback_tick(side[0].session, TickCommands{}, &sounds), NET_TICK_STEPPED);
    NetConfirmed c;
    int confirmed = 0;
    while (net_rollback_confirmed(side[0].session, &c)) confirmed++;
    EXPECT_EQ(confirmed, 5);
}

} // namespace

// test_playback.cpp -- recorded games played back through the round screen: the same
// states every tick and the same frames as the game that was recorded, with a sound
// device or without one, at the loop's pace or fast; the viewer's own pause and Esc; a
// recording whose commands were changed goes apart where its checksums say
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/record.h"
#include "round_fixture.h"

namespace {

// A player holding actions over the ticks [from, to) of a round, counted from its
// first tick.
struct Hold {
    int player;
    unsigned asked; // ASK_ bits
    int from, to;
};

// What a row's recorded game must have gone through, so each row plays what its name
// says: the round's stages, the stages a pause held, the bubbles at the most at once and
// the laughs heard.
struct Seen {
    unsigned stages;    // 1 << RoundStage for each stage seen
    unsigned paused_in; // 1 << RoundStage for each stage seen paused
    bool paused_in_banner_wait;
    int bubbles;
    int laughs;
};

enum Ending { BY_ESC, BY_CLOSE };

// A game as the players played it: the keys held, the pause presses, and its end: Esc
// held on the last tick, or the game closed after it.
struct Script {
    const char *name;
    int players;
    int ticks;
    Ending ending;
    std::vector<Hold> holds;
    std::vector<int> pauses; // ticks with a press of the pause key
    Seen must;               // at least this
};

unsigned bit(int stage) {
    return 1u << stage;
}

// The walk-in of round 1 takes 90 ticks for two players, 84 for one; play begins on
// the tick after, whose play clock reads 0. So play tick p is round tick p + 90, and
// the hurry-up comes on round tick 3690 (3684 for one player).
enum { PLAY = 90, HURRY = PLAY + HURRY_UP_TICKS };
// The hurry-up banner rises 13 ticks to its wait, where the jingle (two seconds, the
// fixture's samples) holds it: round ticks 3704 to 3824.
enum { BANNER_WAIT = HURRY + 14 };

// clang-format off
const Script scripts[] = {
    {"OnePlayerWalksAndJumps", 1, 400, BY_ESC,
     {{0, ASK_RIGHT, 90, 160}, {0, ASK_JUMP, 130, 134}, {0, ASK_LEFT, 170, 300},
      {0, ASK_JUMP, 200, 204}, {0, ASK_JUMP | ASK_RIGHT, 320, 340}},
     {},
     {bit(ROUND_WALK_IN) | bit(ROUND_PLAY), 0, false, 0, 0}},
    {"TwoPlayersWalkAndJump", 2, 400, BY_ESC,
     {{0, ASK_RIGHT, 95, 200}, {0, ASK_JUMP, 150, 153}, {1, ASK_LEFT, 95, 250},
      {1, ASK_JUMP, 120, 124}, {1, ASK_RIGHT | ASK_JUMP, 260, 330}, {0, ASK_LEFT, 300, 390}},
     {},
     {bit(ROUND_WALK_IN) | bit(ROUND_PLAY), 0, false, 0, 0}},
    // A press in play holds the round for 80 ticks while the keys go on being held.
    {"PauseInPlay", 2, 420, BY_ESC,
     {{0, ASK_RIGHT, 95, 300}, {1, ASK_LEFT | ASK_BLOW, 95, 300}},
     {150, 230},
     {bit(ROUND_PLAY), bit(ROUND_PLAY), false, 1, 0}},
    // Both blow on the move and laugh now and then; the game is left with bubbles about.
    {"BothBlowAndLaugh", 2, 700, BY_ESC,
     {{0, ASK_BLOW, 95, 650}, {0, ASK_RIGHT, 120, 260}, {0, ASK_LEFT, 300, 450},
      {0, ASK_LAUGH, 330, 340}, {0, ASK_LAUGH, 500, 505}, {1, ASK_BLOW, 95, 690},
      {1, ASK_LEFT, 110, 300}, {1, ASK_JUMP, 200, 230}, {1, ASK_LAUGH, 400, 420}},
     {},
     {bit(ROUND_PLAY), 0, false, 40, 3}},
    // Through the hurry-up, with a pause in the banner's wait for its jingle, and the
    // too-late jingle, both players busy around them; left in play after the too-late.
    {"ThroughHurryUpAndTooLate", 2, HURRY + 1300, BY_ESC,
     {{0, ASK_RIGHT, 100, 1000}, {0, ASK_LEFT, 1000, 2000}, {0, ASK_JUMP, 1500, 1504},
      {1, ASK_LEFT, 100, 3000}, {0, ASK_BLOW, HURRY - 80, HURRY + 600},
      {1, ASK_BLOW | ASK_RIGHT, HURRY - 50, HURRY + 700}, {0, ASK_LAUGH, HURRY - 10, HURRY + 5},
      {0, ASK_RIGHT | ASK_JUMP, HURRY + 800, HURRY + 1250},
      {1, ASK_LAUGH, HURRY + 1000, HURRY + 1010}},
     {BANNER_WAIT + 30, BANNER_WAIT + 70},
     {bit(ROUND_PLAY) | bit(ROUND_HURRY_UP) | bit(ROUND_TOO_LATE), bit(ROUND_HURRY_UP), true,
      20, 2}},
    // The game closed while the round is paused, with bubbles about.
    {"ClosedWhilePaused", 2, 500, BY_CLOSE,
     {{0, ASK_BLOW | ASK_RIGHT, 95, 400}, {1, ASK_BLOW, 95, 400}},
     {450},
     {bit(ROUND_PLAY), bit(ROUND_PLAY), false, 20, 0}},
};
// clang-format on

void PrintTo(const Script &s, std::ostream *os) {
    *os << s.name;
}

TickCommands script_tick(const Script &s, int t) {
    TickCommands c = {};
    for (const Hold &h : s.holds)
        if (t >= h.from && t < h.to) c.asked[h.player] |= h.asked;
    for (int p : s.pauses)
        if (p == t) c.pressed |= COMMAND_PAUSE;
    if (s.ending == BY_ESC && t == s.ticks - 1) {
        c.held |= COMMAND_LEAVE;
        c.pressed |= COMMAND_LEAVE;
    }
    return c;
}

// The picture's pixels above a playback's bar as one checksum.
uint64_t frame_hash(BITMAP *frame) {
    uint64_t sum = CHECKSUM_START;
    for (int y = 0; y < VIEWER_BAR_Y; y++)
        sum = checksum_bytes(frame->line[y], frame->w * sizeof(uint32_t), sum);
    return sum;
}

enum { FRAME_EVERY = 60 };

// What one run of the round screen gave: the state's checksum after every tick but the
// last, and the picture of every 60th.
struct Played {
    std::vector<uint64_t> sums;
    uint64_t last; // the state after the last tick, of a game closed
    std::vector<uint64_t> frames;
    Seen seen;
    bool done; // the round screen ended by itself (Esc, a playback's end)
};

class Playback : public RoundFixture {
  protected:
    ScratchDir dir; // the game's working directory, its media the run directory's
    std::string path = dir.file("game.rec"); // kept by the round screen until its round

    void SetUp() override {
        RoundFixture::SetUp();
        ASSERT_EQ(symlink(run_path("media").c_str(), dir.file("media").c_str()), 0);
        sound_log.position = 0; // a device plays every sound to its end
    }
    void TearDown() override {
        round_screen_play(nullptr, false);
        RoundFixture::TearDown();
    }

    // The round screen driven by the loop as the game drives it, with `live(t)` as the
    // commands of tick t, until the screen is done or, at `close_after` ticks, the game
    // is closed.
    Played drive(const std::function<TickCommands(int)> &live, int close_after) {
        Played run = {};
        const int laughs_before = times_played(laugh_samples[0]) + times_played(laugh_samples[1]);
        Loop loop = {};
        loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
        for (int t = 0; loop.on != SCREEN_END; t++) {
            if (t == close_after || t > RECORD_MAX_TICKS) {
                run.last = run.sums.back();
                run.sums.pop_back();
                loop_stop(&loop);
                break;
            }
            loop_tick(&loop, live(t));
            // Leaving clears the round's bubbles: the state after the last tick is the
            // recording's end and the playback report's, not the screen's after it.
            if (loop.on == SCREEN_END) {
                run.done = true;
                break;
            }
            const RoundState &s = round_screen_round()->state;
            run.sums.push_back(round_checksum(&s));
            run.seen.stages |= bit(s.state);
            if (s.paused) run.seen.paused_in |= bit(s.state);
            if (s.paused && s.state == ROUND_HURRY_UP && s.jingle_started &&
                s.state_ticks < s.jingle_until)
                run.seen.paused_in_banner_wait = true;
            run.seen.bubbles = std::max(run.seen.bubbles, s.bubble_count);
            if ((t + 1) % FRAME_EVERY == 0) {
                round_screen.draw(frame);
                run.frames.push_back(frame_hash(frame));
            }
        }
        run.seen.laughs =
            times_played(laugh_samples[0]) + times_played(laugh_samples[1]) - laughs_before;
        return run;
    }

    // The script played by the players with the first round recorded; the recording
    // loaded back.
    Played record(const Script &s, Recording *rec) {
        round_screen_new_game(s.players);
        round_screen_record_first(path.c_str());
        Played run =
            drive([&s](int t) { return script_tick(s, t); }, s.ending == BY_CLOSE ? s.ticks : -1);
        char why[200] = "";
        EXPECT_TRUE(record_load(path.c_str(), rec, why, sizeof why)) << why;
        return run;
    }

    // The recording played back by the round screen, the viewer touching nothing.
    Played play(const Recording &rec, bool fast) {
        round_screen_play(&rec, fast);
        return drive([](int) { return TickCommands{}; }, -1);
    }

    // The refusals of a machine without a sound device, and its jingles not loaded.
    void no_sound_device() {
        sound_log.next_voice = -1;
        sound_log.position = -1;
        hurry_up_sample = too_late_sample = nullptr;
    }
};

void expect_same(const Played &recorded, const Played &played, const char *how) {
    ASSERT_EQ(played.sums.size(), recorded.sums.size()) << how;
    for (size_t t = 0; t < recorded.sums.size(); t++)
        ASSERT_EQ(played.sums[t], recorded.sums[t]) << how << ": tick " << t;
    EXPECT_EQ(played.frames, recorded.frames) << how;
}

class PlaybackTable : public Playback, public ::testing::WithParamInterface<Script> {};

// Each game plays back to the state it had after every tick and to the same pictures:
// with a sound device, without one, and fast, where no sound is played at all. The
// report gives its ticks and the state after the last one as recorded.
TEST_P(PlaybackTable, PlaysBackTheSameStatesAndFrames) {
    const Script &s = GetParam();
    Recording rec;
    const Played recorded = record(s, &rec);
    ASSERT_FALSE(HasFailure());
    // The row played what its name says.
    const Seen &must = s.must, &seen = recorded.seen;
    EXPECT_EQ(seen.stages & must.stages, must.stages);
    EXPECT_EQ(seen.paused_in & must.paused_in, must.paused_in);
    EXPECT_EQ(seen.paused_in_banner_wait, must.paused_in_banner_wait);
    EXPECT_GE(seen.bubbles, must.bubbles);
    EXPECT_GE(seen.laughs, must.laughs);
    EXPECT_EQ(recorded.done, s.ending == BY_ESC);
    ASSERT_EQ(rec.ticks.size(), size_t(s.ticks));
    ASSERT_EQ(recorded.sums.size(), size_t(s.ticks - 1));
    if (s.ending == BY_CLOSE) {
        EXPECT_EQ(rec.final_checksum, recorded.last);
    }
    EXPECT_EQ(rec.header.players, s.players);
    EXPECT_EQ(rec.header.hurry_up_wait, 120u);
    EXPECT_EQ(rec.header.too_late_wait, 120u);

    struct Way {
        const char *how;
        bool device, fast;
    } ways[] = {{"with a sound device", true, false},
                {"without a sound device", false, false},
                {"fast", true, true}};
    for (const Way &w : ways) {
        fake_sound_install();
        if (w.device)
            sound_log.position = 0;
        else
            no_sound_device();
        const Played played = play(rec, w.fast);
        EXPECT_TRUE(played.done) << w.how;
        expect_same(recorded, played, w.how);
        const PlaybackReport report = round_screen_playback_report();
        EXPECT_EQ(report.ticks, s.ticks) << w.how;
        EXPECT_EQ(report.apart_at, 0) << w.how;
        EXPECT_EQ(report.checksum, rec.final_checksum) << w.how;
        if (w.fast) {
            EXPECT_TRUE(sound_log.played.empty()) << "a fast playback is silent";
        } else if (w.device) {
            EXPECT_FALSE(sound_log.played.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Games, PlaybackTable, ::testing::ValuesIn(scripts),
                         [](const auto &info) { return std::string(info.param.name); });

// The fast loop `--play FILE --fast` runs: the whole recording played, each frame drawn
// and enlarged for the screen, nothing heard, and the report as the recording ends.
TEST_F(Playback, FastLoopPlaysItAllSilently) {
    Recording rec;
    record(scripts[3], &rec);
    ASSERT_FALSE(HasFailure());
    fake_sound_install();
    sound_log.position = 0;
    FakeScreen fake(2 * LOGICAL_W, 2 * LOGICAL_H);
    display_configure(2 * LOGICAL_W, 2 * LOGICAL_H, FLAG_2XSAI, 2 * LOGICAL_W, 2 * LOGICAL_H);
    screen_mark_unshown();
    round_screen_play(&rec, true);
    EXPECT_EQ(loop_run_fast(SCREEN_ROUND, SCREEN_ROUND), long(rec.ticks.size()));
    EXPECT_TRUE(screen_shown_since_mark());
    display_release();
    const PlaybackReport report = round_screen_playback_report();
    EXPECT_EQ(report.ticks, long(rec.ticks.size()));
    EXPECT_EQ(report.apart_at, 0);
    EXPECT_EQ(report.checksum, rec.final_checksum);
    EXPECT_TRUE(sound_log.played.empty());
}

// A tick's commands changed after the file was read: the playback goes apart at the
// first checksum after the change, or at the end past the last one, and the round
// screen is done there.
TEST_F(Playback, ChangedCommandsGoApartAtTheNextChecksum) {
    const Script &s = scripts[1]; // 400 ticks: checksums after 60, 120, ... 360
    Recording rec;
    record(s, &rec);
    ASSERT_FALSE(HasFailure());
    struct Case {
        size_t tick;
        long apart_at;
    } cases[] = {{110, 120}, {119, 120}, {120, 180}, {365, 400}};
    for (const Case &c : cases) {
        Recording changed = rec;
        // Player one's walk turned about for one tick.
        changed.ticks[c.tick] ^= ASK_LEFT | ASK_RIGHT;
        const Played played = play(changed, true);
        EXPECT_TRUE(played.done);
        const PlaybackReport report = round_screen_playback_report();
        EXPECT_EQ(report.apart_at, c.apart_at) << "tick " << c.tick;
        EXPECT_EQ(report.ticks, c.apart_at) << "tick " << c.tick;
        EXPECT_EQ(played.sums.size(), size_t(c.apart_at - 1)) << "tick " << c.tick;
    }
}

// The viewer's pause holds the playback where it is (the pause's word over it), no
// recorded tick taken, and the sounds with it; the next press lets it go on as
// recorded. The viewer's Esc ends it.
TEST_F(Playback, ViewersPauseHoldsAndEscEnds) {
    Recording rec;
    const Played recorded = record(scripts[3], &rec);
    ASSERT_FALSE(HasFailure());
    fake_sound_install();
    sound_log.position = 0;
    enum { PAUSE_AT = 200, RESUME_AT = 260, LEAVE_AT = 400 };
    round_screen_play(&rec, false);
    std::vector<long> ticks_seen;
    size_t held_at_pause = 0;
    std::string word_before, word_during; // over the field, before the pause and in it
    const Played played = drive(
        [&](int t) {
            if (t == PAUSE_AT || t == PAUSE_AT + 10) {
                round_screen.draw(frame);
                (t == PAUSE_AT ? word_before : word_during) = text_at(frame, 104, 96, 0xffffff, 6);
            }
            TickCommands c = {};
            if (t == PAUSE_AT || t == RESUME_AT) c.pressed = COMMAND_PAUSE;
            if (t == LEAVE_AT) c.pressed = COMMAND_LEAVE;
            // What the ticks before this one played.
            ticks_seen.push_back(round_screen_playback_report().ticks);
            if (t == RESUME_AT) held_at_pause = sound_log.held.size();
            return c;
        },
        -1);
    EXPECT_TRUE(played.done);
    EXPECT_NE(word_before, "PAUSED");
    EXPECT_EQ(word_during, "PAUSED") << "the viewer's pause shows the pause's word";
    // The ticks from the press on take no recorded tick, until the next press.
    for (int t = PAUSE_AT + 1; t <= RESUME_AT; t++) EXPECT_EQ(ticks_seen[t], PAUSE_AT) << t;
    EXPECT_EQ(ticks_seen[RESUME_AT + 1], PAUSE_AT + 1);
    EXPECT_GT(held_at_pause, 0u) << "the music was held";
    EXPECT_EQ(sound_log.went_on.size(), sound_log.held.size()) << "and went on";
    // Esc ends it on its own tick, with the ticks played before.
    const int held_ticks = RESUME_AT - PAUSE_AT;
    EXPECT_EQ(round_screen_playback_report().ticks, LEAVE_AT - held_ticks);
    EXPECT_EQ(round_screen_playback_report().apart_at, 0);
    ASSERT_EQ(played.sums.size(), size_t(LEAVE_AT));
    // Every tick played the recorded state; the paused ones kept it.
    for (int t = 0; t < PAUSE_AT; t++) ASSERT_EQ(played.sums[t], recorded.sums[t]) << t;
    for (int t = PAUSE_AT; t < RESUME_AT; t++)
        ASSERT_EQ(played.sums[t], recorded.sums[PAUSE_AT - 1]) << t;
    for (int t = RESUME_AT; t < LEAVE_AT; t++)
        ASSERT_EQ(played.sums[t], recorded.sums[t - held_ticks]) << t;
}

} // namespace

namespace {

// The viewer's keys on a long recording: faster, slower, a pause with steps, jumps on
// and back past the states kept. After every tick the round is in the state the plain
// playback had after as many recorded ticks; nothing sounds while it plays fast or
// jumps, and back at 1x the music goes on where the round is.
TEST_F(Playback, ViewersKeysLandOnThePlainPlaybacksStates) {
    Recording rec;
    const Played recorded = record(scripts[4], &rec);
    ASSERT_FALSE(HasFailure());
    fake_sound_install();
    sound_log.position = 0;
    struct Press {
        int at;
        unsigned menu, pressed;
    };
    // clang-format off
    const Press presses[] = {
        {300, MENU_UP, 0}, {340, MENU_UP, 0}, {360, MENU_UP, 0}, {380, MENU_UP, 0}, // to 8x
        {400, MENU_DOWN, 0}, {410, MENU_DOWN, 0}, {420, MENU_DOWN, 0},              // to 1x
        {500, 0, COMMAND_PAUSE}, {501, MENU_STEP, 0}, {502, MENU_STEP, 0},
        {510, 0, COMMAND_PAUSE},
        {600, MENU_RIGHT, 0}, {601, MENU_RIGHT, 0}, {700, MENU_LEFT, 0}, {701, MENU_LEFT, 0},
        {702, MENU_LEFT, 0}, {800, MENU_LEFT, 0}, {801, MENU_LEFT, 0},
    };
    // clang-format on
    round_screen_play(&rec, false);
    Loop loop = {};
    loop_start(&loop, SCREEN_ROUND, SCREEN_ROUND);
    std::vector<long> at; // recorded ticks played after each tick
    size_t heard_before_fast = 0, heard_at_1x = 0;
    for (int t = 0; t < 900 && loop.on != SCREEN_END; t++) {
        TickCommands c = {};
        for (const Press &p : presses)
            if (p.at == t) c.menu = p.menu, c.pressed = p.pressed;
        if (t == 300) heard_before_fast = sound_log.played.size();
        if (t == 420) heard_at_1x = sound_log.played.size();
        const size_t places = sound_log.places.size();
        loop_tick(&loop, c);
        const PlaybackReport r = round_screen_playback_report();
        at.push_back(r.ticks);
        ASSERT_GT(r.ticks, 0) << t;
        ASSERT_EQ(round_checksum(&round_screen_round()->state), recorded.sums[r.ticks - 1])
            << "tick " << t << " at recorded tick " << r.ticks;
        // The theme, put back after a jump, at the ticks of it the round has played.
        if (sound_log.places.size() > places && t > 600) {
            const RoundState &s = round_screen_round()->state;
            ASSERT_EQ(s.state, ROUND_PLAY);
            const long expected =
                long(s.play_ticks - 2) * theme_sample->freq / 60 % theme_sample->len;
            EXPECT_NEAR(sound_log.places.back().second, expected, 1) << t;
        }
    }
    loop_stop(&loop);
    EXPECT_EQ(heard_at_1x, heard_before_fast) << "nothing sounds at 2x, 4x or 8x";
    // 300 ticks at 1x, then 2x, 4x and 8x, and back.
    EXPECT_EQ(at[299], 300);
    EXPECT_EQ(at[339], 300 + 40 * 2);
    EXPECT_EQ(at[379], 380 + 20 * 4 + 20 * 8);
    EXPECT_EQ(at[419], at[379] + 20 * 8 + 10 * 4 + 10 * 2);
    EXPECT_EQ(at[499], at[419] + 80);
    EXPECT_EQ(at[500], at[499]) << "the pause holds it";
    EXPECT_EQ(at[502], at[499] + 2) << "a step a press";
    EXPECT_EQ(at[509], at[502]);
    EXPECT_EQ(at[600], at[599] + 600 + 1);
    EXPECT_EQ(at[601], at[600] + 600 + 1);
    EXPECT_EQ(at[700], at[699] - 600 + 1);
    EXPECT_EQ(at[702], at[699] - 1800 + 3);
    EXPECT_EQ(at[800], at[799] - 600 + 1);
    EXPECT_EQ(at[801], 1) << "back past the start: from the first tick";
    EXPECT_FALSE(sound_log.places.empty()) << "the music was put back";
}

} // namespace

// test_round.cpp -- the round: walk-in, Esc, the timed events, frames and the loop
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "display/display.h"
#include "game/movement.h"
#include "round_fixture.h"
#include "shell/hooks.h"
#include "shell/ending.h"
#include "shell/pace.h"

class RoundPlay : public RoundFixture {
  protected:
    // Steps until `state` is left or `limit` steps have run; the steps taken.
    int steps_while(int state, int limit) {
        int n = 0;
        while (round.state == state && n < limit) {
            step();
            n++;
        }
        return n;
    }
};

enum { FLOOR_Y = 191 };

// The walk-in: one pixel a tick on each axis toward (34, 191) and (224, 191); play
// begins on the first tick without a move, and the theme starts in round 1 only.
struct WalkInCase {
    const char *name;
    int count, number;
    int last_move[2]; // tick of each player's last move, 0: never moves
    int themes;
};
static void PrintTo(const WalkInCase &c, std::ostream *os) {
    *os << c.name;
}
static const WalkInCase walk_in_cases[] = {
    {"two_players_round_1", 2, 1, {84, 90}, 1},
    {"one_player_round_1", 1, 1, {84, 0}, 1},
    {"two_players_round_2_has_no_theme", 2, 2, {84, 90}, 0},
};

class RoundWalkIn : public RoundPlay, public ::testing::WithParamInterface<WalkInCase> {};

TEST_P(RoundWalkIn, FloatsToTheTargetsThenPlays) {
    const WalkInCase &c = GetParam();
    begin(fixture_box_level(), c.count, c.number);
    key[KEY_ESC] = 1; // read only in play
    key[KEY_D] = 1;   // player two's walk key: nothing during the walk-in
    int last_move[2] = {0, 0};
    const int play_tick = std::max(c.last_move[0], c.last_move[1]) + 1;
    for (int t = 1; t <= play_tick; t++) {
        int x[2] = {sprite(0)->x, sprite(1)->x}, y[2] = {sprite(0)->y, sprite(1)->y};
        ASSERT_EQ(round.state, ROUND_WALK_IN) << "tick " << t;
        step();
        for (int i = 0; i < 2; i++)
            if (sprite(i)->x != x[i] || sprite(i)->y != y[i]) last_move[i] = t;
    }
    EXPECT_EQ(last_move[0], c.last_move[0]);
    EXPECT_EQ(last_move[1], c.last_move[1]);
    EXPECT_EQ(round.state, ROUND_PLAY);
    EXPECT_EQ(round.play_ticks, 1);
    EXPECT_EQ(sprite(0)->x, 34);
    EXPECT_EQ(sprite(0)->y, 191);
    EXPECT_EQ(sprite(0)->current, SLOT_WALK);
    if (c.count == 2) {
        EXPECT_EQ(sprite(1)->x, 224);
        EXPECT_EQ(sprite(1)->current, SLOT_WALK);
    } else {
        EXPECT_EQ(sprite(1)->x, 134) << "player two is left alone";
        EXPECT_EQ(sprite(1)->current, SLOT_IN_BUBBLE);
        EXPECT_EQ(sprite(1)->visible, 0);
    }
    ASSERT_EQ(times_played(theme_sample), c.themes);
    if (c.themes) {
        const PlayedSound &p = sound_log.played[0];
        EXPECT_EQ(p.volume, 255);
        EXPECT_EQ(p.pan, 127);
        EXPECT_EQ(p.frequency, 1000);
        EXPECT_EQ(p.loop, 1);
    }
    step(); // the first tick of play that reads keys
    EXPECT_EQ(round.state, ROUND_LEAVE);
    EXPECT_EQ(sprite(1)->x, c.count == 2 ? 224 : 134);
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundWalkIn, ::testing::ValuesIn(walk_in_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundPlay, StartFacesBothPlayersWhateverTheCount) {
    round.players[0].facing = DIR_LEFT;
    round.players[1].facing = DIR_RIGHT;
    sprite(0)->flipped = -1;
    sprite(1)->flipped = 0;
    begin(fixture_box_level(), 1);
    EXPECT_EQ(round.players[0].facing, DIR_RIGHT);
    EXPECT_EQ(sprite(0)->flipped, 0);
    EXPECT_EQ(round.players[1].facing, DIR_LEFT);
    EXPECT_EQ(sprite(1)->flipped, -1);
    EXPECT_EQ(round.state, ROUND_WALK_IN);
}

// A new game writes the starting values into both records over whatever the last
// game left; the keys and the characters stay.
TEST_F(RoundPlay, NewGameStartsBothPlayersAfresh) {
    struct Start {
        int number, lives, score, delay, pending, facing, jump, falling;
        int keys[5]; // left, right, up, down, fire
    };
    const Start start[2] = {{0, 4, 0, 10, 0, 2, 0, 0, {82, 83, 84, 85, 116}},
                            {1, 4, 0, 10, 0, 1, 0, 0, {1, 4, 23, 19, 117}}};
    // A one-player game in mid-jump, with marks the game itself never leaves.
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 1);
    key[KEY_LEFT] = key[KEY_UP] = 1;
    steps(3);
    ASSERT_EQ(round.players[0].facing, DIR_LEFT);
    ASSERT_NE(round.players[0].jump, 0);
    Sprite *const characters[2] = {players[0].sprite, players[1].sprite};
    for (PlayerState &p : round.players) {
        p.number = 7;
        p.lives = 0;
        p.score = 12345;
        p.delay = 0;
        p.pending = ACTION_JUMP;
        p.facing = 0;
        p.falling = -1;
    }
    session_new_game(&round, round.player_count);
    for (int i = 0; i < 2; i++) {
        const PlayerState &p = round.players[i];
        const Player &keys = players[i];
        const Start &e = start[i];
        EXPECT_EQ(p.number, e.number) << "player " << i;
        EXPECT_EQ(p.lives, e.lives) << "player " << i;
        EXPECT_EQ(p.score, e.score) << "player " << i;
        EXPECT_EQ(p.delay, e.delay) << "player " << i;
        EXPECT_EQ(p.pending, e.pending) << "player " << i;
        EXPECT_EQ(p.facing, e.facing) << "player " << i;
        EXPECT_EQ(p.jump, e.jump) << "player " << i;
        EXPECT_EQ(p.falling, e.falling) << "player " << i;
        const int set[5] = {keys.key_left, keys.key_right, keys.key_up, keys.key_down,
                            keys.key_fire};
        EXPECT_TRUE(std::equal(set, set + 5, e.keys)) << "player " << i;
        EXPECT_EQ(keys.sprite, characters[i]);
    }
}

TEST_F(RoundPlay, OnePlayerGameLeavesPlayerTwoAlone) {
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 1);
    sprite(1)->visible = 0;
    key[KEY_A] = key[KEY_W] = key[KEY_LCONTROL] = 1;
    steps(20);
    EXPECT_EQ(sprite(1)->x, 180);
    EXPECT_EQ(sprite(1)->y, FLOOR_Y);
    EXPECT_EQ(round.players[1].jump, 0);
    EXPECT_EQ(bubble_count(), 0);
}

TEST_F(RoundPlay, LeaveStillRunsTheTailForTheRestOfTheBatch) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_RSHIFT] = 1;
    step();
    key[KEY_RSHIFT] = 0;
    ASSERT_EQ(bubble_count(), 1);
    key[KEY_ESC] = 1;
    key[KEY_RIGHT] = 1;
    step(); // Esc does not stop the players' steps on its tick
    EXPECT_EQ(round.state, ROUND_LEAVE);
    EXPECT_EQ(sprite(0)->x, 101);
    steps(3);
    EXPECT_EQ(round.state, ROUND_LEAVE);
    EXPECT_EQ(sprite(0)->x, 101) << "no more play";
    EXPECT_EQ(newest_bubble()->age, 5) << "bubbles still move";
    EXPECT_EQ(round.play_ticks, 6);
}

// Through the game's loop: Esc read with ticks still pending ends the round after them,
// on the frame after the whole batch, as the loop takes every pending tick first.
TEST_F(RoundPlay, LoopRunsTheRestOfTheBatchAfterEsc) {
    FakeScreen fake(LOGICAL_W, LOGICAL_H);
    display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_ESC] = 1;
    tick_counter.store(4);
    pass();
    key[KEY_ESC] = 0;
    EXPECT_EQ(tick_counter.load(), 0);
    EXPECT_EQ(screen_loop.on, SCREEN_END) << "the round is over after the pass";
    EXPECT_EQ(round.state, ROUND_LEAVE);
    EXPECT_EQ(round.play_ticks, 1 + 4) << "all four ticks ran the tail";
}

// Esc seen on the tick of an event is overruled, and only acted on at a later play
// tick; during the interlude it does nothing.
struct EventCase {
    const char *name;
    int play_ticks, state, ticks; // ticks the interlude lasts with jingles that hold no tick
};
static void PrintTo(const EventCase &c, std::ostream *os) {
    *os << c.name;
}
static const EventCase event_cases[] = {
    {"hurry_up", HURRY_UP_TICKS, ROUND_HURRY_UP, 27},
    {"too_late", TOO_LATE_TICKS, ROUND_TOO_LATE, 2},
};

class RoundTimedEvent : public RoundPlay, public ::testing::WithParamInterface<EventCase> {};

TEST_P(RoundTimedEvent, EscIsOverruledByTheEvent) {
    const EventCase &c = GetParam();
    play_from(fixture_box_level(), 100, FLOOR_Y);
    round.hurry_up_wait = round.too_late_wait = 0;
    round.play_ticks = c.play_ticks;
    key[KEY_ESC] = 1;
    step();
    EXPECT_EQ(round.state, c.state);
    EXPECT_EQ(round.play_ticks, c.play_ticks) << "no tail on the tick of the event";
    EXPECT_EQ(steps_while(c.state, 100), c.ticks);
    EXPECT_EQ(round.state, ROUND_PLAY) << "Esc is not read during the interlude";
    EXPECT_EQ(round.play_ticks, c.play_ticks + 1) << "the tail runs on the tick back";
    step();
    EXPECT_EQ(round.state, ROUND_LEAVE);
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundTimedEvent, ::testing::ValuesIn(event_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A jingle holds the round up while it plays, but never past its own length at its
// own rate, nor past ten seconds, whatever the sample says of itself: a hurry-up jingle
// whose header claims 1 Hz would keep the banner at mid-screen for hours, Esc unread.
// The wait is counted in the round's ticks from the sample alone, whatever the mixer
// says of its voice.
struct JingleCase {
    const char *name;
    int freq, len;
    int wait; // ticks the jingle may hold the round up
};
static const JingleCase jingle_cases[] = {
    {"one_hertz", 1, 52920, 600},
    {"half_a_minute", 22050, 30 * 22050, 600},
    {"one_second", 22050, 22050, 60},
    {"part_of_a_tick_counts_whole", 22050, 22051, 61},
};

static void PrintTo(const JingleCase &c, std::ostream *os) {
    *os << c.name;
}

class RoundJingle : public RoundPlay, public ::testing::WithParamInterface<JingleCase> {};

TEST_P(RoundJingle, WaitEndsAtTheJinglesLengthAndTenSecondsAtMost) {
    const JingleCase &c = GetParam();
    SAMPLE *jingle = create_sample(16, 0, c.freq, c.len);
    samples.push_back(jingle);
    hurry_up_sample = too_late_sample = jingle;
    play_from(fixture_box_level(), 100, FLOOR_Y);
    // With jingles that hold no tick, the interludes last 27 and 2 ticks after the one
    // that enters them; the first tick the jingle can be over comes a tick after it
    // starts, so a jingle of `wait` ticks adds wait - 1.
    const struct {
        int play_ticks, state, ticks;
    } events[] = {{HURRY_UP_TICKS, ROUND_HURRY_UP, 27}, {TOO_LATE_TICKS, ROUND_TOO_LATE, 2}};
    for (const auto &e : events) {
        SCOPED_TRACE(e.state);
        round.play_ticks = e.play_ticks;
        step();
        ASSERT_EQ(round.state, e.state);
        EXPECT_EQ(steps_while(e.state, 2000), e.ticks + c.wait - 1);
        EXPECT_EQ(round.state, ROUND_PLAY);
        EXPECT_EQ(times_played(jingle), 1);
        sound_log = SoundLog{};
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundJingle, ::testing::ValuesIn(jingle_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundPlay, HurryUpBannerJingleAndFastTheme) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_RSHIFT] = 1;
    step();
    key[KEY_RSHIFT] = 0;
    ASSERT_EQ(bubble_count(), 1);
    const int bubble_x = newest_bubble()->pose.x, blow_tick = sprite(0)->tick;
    round.play_ticks = HURRY_UP_TICKS;
    round.hurry_up_wait = 10; // the jingle holds the banner for ten ticks
    sound_log = SoundLog{};
    sound_log.position = 100; // the mixer would say it plays on: it is not asked
    step();
    ASSERT_EQ(round.state, ROUND_HURRY_UP);

    // In from the bottom: 200, then 8 pixels a tick up to 96, where it waits.
    std::vector<int> ys;
    for (int t = 0; t < 20; t++) {
        step();
        ys.push_back(round.banner.y);
        if (t == 0) {
            EXPECT_EQ(round.banner.x, 128);
            EXPECT_EQ(round.banner.visible, -1);
            EXPECT_EQ(sound_log.stopped, std::vector<const SAMPLE *>{theme_sample});
            EXPECT_EQ(round.banner.tick, 1) << "the banner is stepped";
        }
        if (t == 13) {
            EXPECT_EQ(times_played(hurry_up_sample), 0) << "the jingle starts a tick after 96";
        }
    }
    std::vector<int> expected = {200, 192, 184, 176, 168, 160, 152, 144, 136, 128, 120, 112, 104};
    expected.resize(20, 96);
    EXPECT_EQ(ys, expected);
    ASSERT_EQ(times_played(hurry_up_sample), 1);
    EXPECT_EQ(sound_log.played[0].pan, 127);
    EXPECT_EQ(sound_log.played[0].loop, 0);
    EXPECT_TRUE(sound_log.positions_asked.empty()) << "the round never asks the mixer";
    EXPECT_EQ(round.state_ticks, 20);

    // The play-field stood still all along.
    EXPECT_EQ(round.play_ticks, HURRY_UP_TICKS);
    EXPECT_EQ(newest_bubble()->pose.x, bubble_x);
    EXPECT_EQ(sprite(0)->tick, blow_tick);

    // The jingle started on the 14th tick holds the banner up to the 24th; then out the
    // top in 12 ticks, and the fast theme loops.
    for (int t = 20; t < 24; t++) {
        step();
        ASSERT_EQ(round.banner.y, 96) << "state tick " << t;
    }
    for (int y = 88; y >= 0; y -= 8) {
        ASSERT_EQ(round.state, ROUND_HURRY_UP);
        step();
        ASSERT_EQ(round.banner.y, y);
    }
    EXPECT_EQ(round.state, ROUND_PLAY);
    EXPECT_EQ(round.banner.visible, 0);
    EXPECT_EQ(times_played(hurry_up_sample), 1);
    ASSERT_EQ(times_played(theme_fast_sample), 1);
    EXPECT_EQ(sound_log.played.back().loop, 1);
    EXPECT_EQ(round.play_ticks, HURRY_UP_TICKS + 1);
    EXPECT_EQ(newest_bubble()->pose.x, bubble_x + 2);
}

TEST_F(RoundPlay, TooLateWaitsForItsJingleWithEverythingStill) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    round.play_ticks = TOO_LATE_TICKS;
    round.too_late_wait = 30;
    sound_log.position = 100; // the mixer would say it plays on: it is not asked
    step();
    ASSERT_EQ(round.state, ROUND_TOO_LATE);
    const int walk_tick = sprite(0)->tick;
    steps(30);
    ASSERT_EQ(times_played(too_late_sample), 1);
    EXPECT_EQ(sound_log.played[0].loop, 0);
    EXPECT_TRUE(sound_log.stopped.empty()) << "the fast theme plays on";
    EXPECT_EQ(round.state, ROUND_TOO_LATE);
    EXPECT_EQ(round.state_ticks, 30);
    EXPECT_EQ(sprite(0)->tick, walk_tick) << "nothing is stepped";
    step(); // the thirty ticks are over
    EXPECT_EQ(round.state, ROUND_PLAY);
    EXPECT_EQ(round.play_ticks, TOO_LATE_TICKS + 1);
    steps(2000);
    EXPECT_EQ(round.state, ROUND_PLAY) << "nothing else is timed";
}

// A jingle that did not load holds the round no tick. One that loaded holds it its own
// length even when it gets no voice (no sound device), so a round plays the same ticks
// with sound or without; and the mixer is never asked.
struct NoVoiceCase {
    const char *name;
    int play_ticks, state;
    bool null_sample;
    int ticks;
};
static void PrintTo(const NoVoiceCase &c, std::ostream *os) {
    *os << c.name;
}
static const NoVoiceCase no_voice_cases[] = {
    {"hurry_up_null_sample", HURRY_UP_TICKS, ROUND_HURRY_UP, true, 27},
    {"hurry_up_refused_voice", HURRY_UP_TICKS, ROUND_HURRY_UP, false, 26 + 120},
    {"too_late_null_sample", TOO_LATE_TICKS, ROUND_TOO_LATE, true, 2},
    {"too_late_refused_voice", TOO_LATE_TICKS, ROUND_TOO_LATE, false, 1 + 120},
};

class RoundNoVoice : public RoundPlay, public ::testing::WithParamInterface<NoVoiceCase> {};

TEST_P(RoundNoVoice, TheRoundGoesOn) {
    const NoVoiceCase &c = GetParam();
    if (c.null_sample) hurry_up_sample = too_late_sample = nullptr;
    play_from(fixture_box_level(), 100, FLOOR_Y); // the waits are taken as play begins
    sound_log.next_voice = -1;
    sound_log.position = 100; // a voice that would never end, were it asked
    round.play_ticks = c.play_ticks;
    step();
    ASSERT_EQ(round.state, c.state);
    EXPECT_EQ(steps_while(c.state, 1000), c.ticks);
    EXPECT_EQ(round.state, ROUND_PLAY);
    EXPECT_TRUE(sound_log.positions_asked.empty());
    if (c.null_sample) {
        EXPECT_EQ(times_played(nullptr), 0) << "a null sample is never played";
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundNoVoice, ::testing::ValuesIn(no_voice_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The round banner: "round" and the number's glyph, then "ready" and the mark.
static bool banner_shown(BITMAP *bb) {
    const int white = rgb(255, 255, 255);
    return text_at(bb, 96, 80, white, 5) == "round" && glyph_at(bb, 152, 80, white) == 145;
}

struct BannerFrame {
    const char *name;
    int state, play_ticks;
    bool shown;
};
static void PrintTo(const BannerFrame &c, std::ostream *os) {
    *os << c.name;
}
static const BannerFrame banner_frames[] = {
    {"walk_in", ROUND_WALK_IN, 0, false},      {"first_play_tick", ROUND_PLAY, 1, true},
    {"last_tick_shown", ROUND_PLAY, 89, true}, {"ninetieth_tick", ROUND_PLAY, 90, false},
    {"hurry_up", ROUND_HURRY_UP, 5, false},
};

class RoundBanner : public RoundPlay, public ::testing::WithParamInterface<BannerFrame> {};

TEST_P(RoundBanner, ShowsInTheFirstTicksOfPlay) {
    const BannerFrame &c = GetParam();
    begin(fixture_box_level());
    round.state = c.state;
    round.play_ticks = c.play_ticks;
    compose();
    EXPECT_EQ(banner_shown(frame), c.shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundBanner, ::testing::ValuesIn(banner_frames),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoundPlay, FrameLaysSpritesOverFieldPanelItemAndBanner) {
    // Player two's walk cell (x 96 to 115, y 80 to 96) covers the top of "ro" in the
    // banner, the glyph row the fixture font inks.
    play_from(fixture_box_level(), 108, FLOOR_Y, 110, 96);
    BITMAP *bb = frame;
    clear_to_color(bb, makecol(9, 9, 9));
    compose();
    EXPECT_EQ(rgb_at(bb, 60, 60), rgb(0, 0, 40)) << "open cell";
    EXPECT_EQ(rgb_at(bb, 4, 196), rgb(120, 80, 40)) << "solid cell";
    EXPECT_EQ(rgb_at(bb, 300, 19), rgb(153, 0, 0)) << "panel rule";
    EXPECT_EQ(rgb_at(bb, 260, 10), rgb(0, 0, 0)) << "the panel strip is cleared";
    EXPECT_EQ(rgb_at(bb, 104, 178), rgb(68, 204, 68)) << "player one over the item";
    EXPECT_EQ(rgb_at(bb, 114, 178), rgb(255, 255, 0)) << "the item beside it";
    EXPECT_EQ(rgb_at(bb, 100, 80), rgb(0, 255, 204)) << "player two over the banner";
    EXPECT_EQ(rgb_at(bb, 128, 80), rgb(255, 255, 255)) << "the banner beside it";
    EXPECT_EQ(rgb_at(bb, 144, 84), rgb(0, 0, 40)) << "no tens glyph in round 1";
}

// One pass of the loop: every pending tick is stepped, then one frame is presented,
// also when no tick was pending.
TEST_F(RoundPlay, PassStepsEveryPendingTickBeforeItsFrame) {
    FakeScreen fake(LOGICAL_W, LOGICAL_H);
    display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
    begin(fixture_box_level(), 1);
    tick_counter.store(7);
    pass();
    EXPECT_EQ(tick_counter.load(), 0);
    EXPECT_EQ(sprite(0)->x, 111);
    EXPECT_EQ(sprite(0)->y, 158);
    // The in-bubble cell spans x - 24 to x + 23: the frame shows where it is now.
    EXPECT_EQ(rgb_at(screen, 90, 140), rgb(68, 204, 68));
    EXPECT_EQ(rgb_at(screen, 140, 140), rgb(0, 0, 40));

    clear_to_color(screen, makecol(9, 9, 9));
    pass();
    EXPECT_EQ(sprite(0)->x, 111) << "no tick, no step";
    EXPECT_EQ(rgb_at(screen, 90, 140), rgb(68, 204, 68)) << "but a frame";
    EXPECT_EQ(rgb_at(screen, 300, 19), rgb(153, 0, 0));

    tick_counter.store(100);
    pass();
    EXPECT_EQ(round.state, ROUND_PLAY);
    EXPECT_EQ(round.play_ticks, 7 + 100 - 85 + 1) << "play began on the 85th tick";
    EXPECT_TRUE(banner_shown(screen)) << "the frame after the steps";
}

TEST_F(RoundPlay, EndFreesBubblesAndStopsBothThemes) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_RSHIFT] = key[KEY_LCONTROL] = 1;
    steps(10);
    ASSERT_EQ(bubble_count(), 4);
    Round r = Round{round, level, frame};
    round_end(&r);
    level = nullptr; // freed by the round
    frame = picture_create(LOGICAL_W, LOGICAL_H);
    EXPECT_EQ(r.state.bubble_count, 0);
    EXPECT_EQ(r.back_buffer, nullptr);
    EXPECT_EQ(r.level, nullptr);
    EXPECT_EQ(sound_log.stopped, (std::vector<const SAMPLE *>{theme_sample, theme_fast_sample}));
}

// A close request ends the round's loop in every state, the waits for a jingle that
// is still playing included, from another thread as the close button does.
struct CloseCase {
    const char *name;
    int state, play_ticks;
};
static void PrintTo(const CloseCase &c, std::ostream *os) {
    *os << c.name;
}
static const CloseCase close_cases[] = {
    {"walk_in", ROUND_WALK_IN, 0},
    {"play", ROUND_PLAY, 200},
    {"hurry_up_waiting_for_its_jingle", ROUND_PLAY, HURRY_UP_TICKS},
    {"too_late_waiting_for_its_jingle", ROUND_PLAY, TOO_LATE_TICKS},
};

class RoundClose : public RoundPlay, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(RoundClose, RequestEndsTheLoop) {
    const CloseCase &c = GetParam();
    FakeScreen fake(LOGICAL_W, LOGICAL_H);
    display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
    ending_clear();
    play_from(fixture_box_level(), 100, FLOOR_Y);
    round.state = c.state;
    round.play_ticks = c.play_ticks;
    const int wanted = c.play_ticks == HURRY_UP_TICKS   ? ROUND_HURRY_UP
                       : c.play_ticks == TOO_LATE_TICKS ? ROUND_TOO_LATE
                                                        : c.state;
    std::atomic<bool> done{false};
    std::thread timer([&] {
        for (int t = 0; !done.load(); t++) {
            // Enough ticks to reach the banner's stop before the request comes.
            if (t < 40) tick_counter.fetch_add(1);
            if (t == 60) ending_request_close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    run_round();
    done.store(true);
    timer.join();
    EXPECT_TRUE(ending_requested());
    ending_clear();
    EXPECT_EQ(round.state, wanted) << "the loop ended some other way";
    if (wanted == ROUND_HURRY_UP) {
        EXPECT_EQ(round.banner.y, 96) << "not at the jingle's stop";
    }
}
INSTANTIATE_TEST_SUITE_P(States, RoundClose, ::testing::ValuesIn(close_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the frame cap, on a test clock ---------------------------------------------------

// Every rest moves the clock on, a bare yield by the 1 ms a frame takes; a tick comes
// every 1/60 s of it. The frame each rest finds new on the screen is recorded, and the
// close request comes once `limit` ticks were given.
struct CapClock {
    long us = 0;
    int ticks = 0, limit = 0;
    int rests_after_request = 0;
    std::vector<unsigned long long> frames; // a hash of each frame's pixels
};
static CapClock cap_clock;

static void cap_clock_rest(unsigned int ms) {
    CapClock &c = cap_clock;
    if (ending_requested()) c.rests_after_request++;
    if (screen_shown_since_mark()) {
        unsigned long long hash = 14695981039346656037ull; // FNV-1a
        for (int y = 0; y < LOGICAL_H; y++)
            for (int x = 0; x < LOGICAL_W; x++)
                hash = (hash ^ (unsigned)getpixel(screen, x, y)) * 1099511628211ull;
        c.frames.push_back(hash);
        screen_mark_unshown();
    }
    c.us += 1000L * (ms ? ms : 1);
    while (c.ticks < c.us * 60 / 1000000 && c.ticks < c.limit) {
        tick_counter.fetch_add(1);
        if (++c.ticks == c.limit) ending_request_close();
    }
}

static std::vector<unsigned long long> without_repeats(const std::vector<unsigned long long> &f) {
    std::vector<unsigned long long> out;
    for (const auto &frame : f)
        if (out.empty() || out.back() != frame) out.push_back(frame);
    return out;
}

class RoundCap : public RoundPlay {
  protected:
    FakeScreen fake{LOGICAL_W, LOGICAL_H};
    void SetUp() override {
        RoundPlay::SetUp();
        display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
        ending_clear();
        hooks.rest = cap_clock_rest;
    }
    void TearDown() override {
        hooks_restore();
        use_settings("");
        ending_clear();
        RoundPlay::TearDown();
    }
    // A two-player round from its walk-in into play, `ticks` ticks long.
    CapClock run(int cap, int ticks) {
        cap_clock = CapClock{};
        cap_clock.limit = ticks;
        screen_mark_unshown();
        use_settings(cap ? "[gfx]\nframe_cap = 1\n" : "");
        session_new_game(&round, 2);
        begin(fixture_box_level(), 2);
        tick_restart(); // as the game starts a round's loop
        run_round();
        end_round();
        ending_clear();
        return cap_clock;
    }
};

// With the cap on, one frame per tick and never a rest after the close request; the
// frames are those the uncapped loop shows, less its repeats.
TEST_F(RoundCap, OneFramePerTickAndTheSameFramesAsUncapped) {
    enum { TICKS = 120 }; // the walk-in takes 85
    CapClock off = run(0, TICKS);
    CapClock on = run(1, TICKS);
    EXPECT_GT(off.frames.size(), 10u * TICKS) << "uncapped draws on every pass";
    EXPECT_EQ(on.frames.size(), (size_t)TICKS) << "one frame for each tick";
    EXPECT_EQ(on.rests_after_request, 0);
    EXPECT_EQ(off.rests_after_request, 0);
    // Both characters move on each tick of their walk-in, so each of its frames is new.
    std::vector<unsigned long long> walk_in(on.frames.begin(), on.frames.begin() + 85);
    EXPECT_EQ(without_repeats(walk_in).size(), walk_in.size()) << "a tick's frame is missing";
    auto off_frames = without_repeats(off.frames), on_frames = without_repeats(on.frames);
    EXPECT_EQ(off_frames.size(), on_frames.size());
    EXPECT_TRUE(off_frames == on_frames) << "the capped frames differ";
}

// Esc does not wait behind the cap: the pass that reads it leaves without a rest.
TEST_F(RoundCap, EscLeavesWithoutARest) {
    cap_clock = CapClock{};
    cap_clock.limit = 1000;
    use_settings("[gfx]\nframe_cap = 1\n");
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_ESC] = 1;
    tick_counter.store(1);
    run_round();
    EXPECT_EQ(round.state, ROUND_LEAVE);
    EXPECT_EQ(cap_clock.us, 0) << "the loop rested with Esc held";
}

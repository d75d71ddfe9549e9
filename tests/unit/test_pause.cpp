// test_pause.cpp -- pausing a round, muting, and the volumes of music and effects
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "display/display.h"
#include "round_fixture.h"
#include "shell/ending.h"

namespace {

enum { FLOOR_Y = 191, WHITE = 0xffffff };

// What a paused round must keep as it is: where everything stands, how far each strip
// and each bubble has got, and the play clock.
struct RoundPicture {
    int x[2], y[2], slot[2], frame[2], tick[2], jump[2];
    int play_ticks, bubbles, bubble_x, bubble_age;
    bool operator==(const RoundPicture &o) const {
        for (int i = 0; i < 2; i++)
            if (x[i] != o.x[i] || y[i] != o.y[i] || slot[i] != o.slot[i] ||
                frame[i] != o.frame[i] || tick[i] != o.tick[i] || jump[i] != o.jump[i])
                return false;
        return play_ticks == o.play_ticks && bubbles == o.bubbles && bubble_x == o.bubble_x &&
               bubble_age == o.bubble_age;
    }
};

// A failed comparison shows what moved.
void PrintTo(const RoundPicture &p, std::ostream *os) {
    for (int i = 0; i < 2; i++)
        *os << "player " << i + 1 << " at (" << p.x[i] << ", " << p.y[i] << ") slot " << p.slot[i]
            << " frame " << p.frame[i] << " tick " << p.tick[i] << " jump " << p.jump[i] << "; ";
    *os << "play_ticks " << p.play_ticks << ", " << p.bubbles << " bubbles, first at x "
        << p.bubble_x << " aged " << p.bubble_age;
}

class RoundPause : public RoundFixture {
  protected:
    RoundPicture picture() {
        RoundPicture p = {};
        for (int i = 0; i < 2; i++) {
            const Pose *s = sprite(i);
            p.x[i] = s->x;
            p.y[i] = s->y;
            p.slot[i] = s->current;
            p.frame[i] = s->frame;
            p.tick[i] = s->tick;
            p.jump[i] = round.players[i].jump;
        }
        p.play_ticks = round.play_ticks;
        p.bubbles = bubble_count();
        p.bubble_x = newest_bubble() ? newest_bubble()->pose.x : -1;
        p.bubble_age = newest_bubble() ? newest_bubble()->age : -1;
        return p;
    }

    // One tick with the key held, then one with it released, as a player taps it.
    void tap(int scancode) {
        key[scancode] = 1;
        step();
        key[scancode] = 0;
        step();
    }

    void TearDown() override {
        ending_clear();
        RoundFixture::TearDown();
    }
};

// Paused, nothing of the round moves however many ticks pass and whatever is held: no
// walking, jumping or blowing, no animation, no bubble, no play clock. Pausing again
// goes on from the same place.
TEST_F(RoundPause, NothingMovesWhilePausedAndPlayGoesOnAfter) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_UP] = key[KEY_RSHIFT] = key[KEY_D] = 1; // one jumps and blows, two walks
    steps(5);
    ASSERT_GE(bubble_count(), 1);
    key[KEY_P] = 1; // the pause is read on the tick it is pressed
    step();
    key[KEY_P] = 0;
    ASSERT_TRUE(round.paused);
    const RoundPicture at_pause = picture();
    const size_t sounds = sound_log.played.size();
    steps(200);
    EXPECT_EQ(picture(), at_pause) << "something moved while paused";
    EXPECT_EQ(sound_log.played.size(), sounds) << "a sound was started while paused";

    key[KEY_P] = 1;
    step();
    EXPECT_FALSE(round.paused);
    EXPECT_EQ(round.play_ticks, at_pause.play_ticks + 1) << "the tick that goes on is played";
    EXPECT_EQ(sprite(1)->x, at_pause.x[1] + 1) << "player two walks on";
    EXPECT_NE(sprite(0)->y, at_pause.y[0]) << "player one's jump goes on";
}

// The minute before the hurry-up counts only played ticks: a pause of any length in it
// moves the banner by nothing.
TEST_F(RoundPause, HurryUpTimeIsUnchangedByAPause) {
    auto steps_to_hurry_up = [this](int pause_ticks) {
        play_from(fixture_box_level(), 100, FLOOR_Y);
        round.play_ticks = HURRY_UP_TICKS - 20;
        int played = 0;
        steps(5);
        played += 5;
        if (pause_ticks) {
            tap(KEY_P);         // pauses on the press
            steps(pause_ticks); // paused
            tap(KEY_P);         // goes on: the press tick and the next are played
            played += 2;
        }
        while (round.state == ROUND_PLAY && played < 1000) {
            step();
            played++;
        }
        end_round();
        return played;
    };
    const int without = steps_to_hurry_up(0);
    EXPECT_EQ(without, 21) << "the banner comes on the tick play_ticks is 3600";
    EXPECT_EQ(steps_to_hurry_up(3 * HURRY_UP_TICKS), without);
}

// The ticks of a pause are taken while it lasts, so going on brings no burst of
// catch-up steps: the pass after it steps exactly the ticks pending then.
TEST_F(RoundPause, NoCatchUpBurstAfterAPause) {
    FakeScreen fake(LOGICAL_W, LOGICAL_H);
    display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_RIGHT] = 1;
    key[KEY_P] = 1;
    tick_counter.store(1);
    pass();
    key[KEY_P] = 0;
    ASSERT_TRUE(round.paused);
    const int x = sprite(0)->x, played = round.play_ticks;
    for (int n = 0; n < 10; n++) {
        tick_counter.store(60); // a second of ticks comes during each pass
        pass();
        EXPECT_EQ(tick_counter.load(), 0) << "the paused pass left ticks for later";
    }
    EXPECT_EQ(sprite(0)->x, x);
    key[KEY_P] = 1;
    tick_counter.store(1);
    pass();
    EXPECT_FALSE(round.paused);
    EXPECT_EQ(round.play_ticks, played + 1) << "one tick pending, one step";
    EXPECT_EQ(sprite(0)->x, x + 1);
}

// Esc while paused leaves the round, whatever its state; a close request ends its
// loop. Either way the sounds the pause held go on, so the jingles finish.
TEST_F(RoundPause, EscAndCloseRequestWhilePaused) {
    sound_log.position = 0; // every voice is still sounding
    begin(fixture_box_level(), 2);
    steps(2);
    sound_log.next_voice = 4;
    sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE);
    tap(KEY_P);
    ASSERT_TRUE(round.paused);
    ASSERT_EQ(sound_log.held, std::vector<int>{4});
    key[KEY_ESC] = 1;
    step();
    EXPECT_EQ(round.state, ROUND_LEAVE) << "Esc while paused in the walk-in";
    EXPECT_FALSE(round.paused);
    key[KEY_ESC] = 0;
    end_round();
    EXPECT_EQ(sound_log.went_on, std::vector<int>{4}) << "the laugh held by the pause";
    fake_sound_install(); // the laugh is over
    sound_log.position = 0;

    FakeScreen fake(LOGICAL_W, LOGICAL_H);
    display_configure(LOGICAL_W, LOGICAL_H, 0, LOGICAL_W, LOGICAL_H);
    play_from(fixture_box_level(), 100, FLOOR_Y);
    sound_log.next_voice = 5;
    sound_play(SOUND_THEME, SOUND_PAN_CENTRE);
    tap(KEY_P);
    ASSERT_EQ(sound_log.held, std::vector<int>{5});
    ending_request_close();
    run_round();
    EXPECT_EQ(round.state, ROUND_PLAY) << "the loop ended some other way";
    end_round();
    EXPECT_EQ(sound_log.went_on, std::vector<int>{5});
}

// The music and an effect pause where they are and go on from there: each sounding
// voice is held by the pause and let go by the next press, none started afresh.
TEST_F(RoundPause, MusicAndEffectsHoldWhereTheyAre) {
    sound_log.position = 0;
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step(); // the theme, on voice 3
    laugh_now(4);
    ASSERT_EQ(times_played(laugh_samples[0]), 1);
    const size_t played = sound_log.played.size();
    tap(KEY_P);
    EXPECT_EQ(sound_log.held, (std::vector<int>{3, 4}));
    EXPECT_TRUE(sound_log.went_on.empty());
    steps(100);
    tap(KEY_P);
    EXPECT_EQ(sound_log.went_on, (std::vector<int>{3, 4}));
    EXPECT_EQ(sound_log.played.size(), played) << "nothing is played again from the start";
}

// A sound stopped while the pause holds it is gone: going on lets the other held
// voices go on, never its voice, which the library may meanwhile give another sound.
TEST_F(RoundPause, AStoppedSoundIsNotLetGoOn) {
    sound_log.position = 0;
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step(); // the theme, on voice 3
    laugh_now(4);
    sound_pause_all();
    ASSERT_EQ(sound_log.held, (std::vector<int>{3, 4}));
    sound_stop(SOUND_THEME);
    sound_resume_all();
    EXPECT_EQ(sound_log.went_on, std::vector<int>{4});
}

// A voice that has finished is left alone by the pause.
TEST_F(RoundPause, FinishedVoicesAreNotHeld) {
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step();
    sound_log.position = -1; // the theme has ended
    tap(KEY_P);
    EXPECT_TRUE(round.paused);
    EXPECT_TRUE(sound_log.held.empty());
}

// P pauses the hurry-up banner and the too-late jingle as it pauses play: the jingle
// is held, and neither the banner nor the wait for the jingle moves, however long the
// pause; going on, the interlude carries on from where it stood.
struct InterludeCase {
    const char *name;
    int play_ticks; // the tick that enters the interlude
    int state;
    int to_jingle; // ticks after that until its jingle sounds
    SAMPLE **jingle;
};
const InterludeCase interlude_cases[] = {
    {"hurry_up", HURRY_UP_TICKS, ROUND_HURRY_UP, 15, &hurry_up_sample},
    {"too_late", TOO_LATE_TICKS, ROUND_TOO_LATE, 1, &too_late_sample},
};
void PrintTo(const InterludeCase &c, std::ostream *os) {
    *os << c.name;
}

class PauseInInterlude : public RoundPause, public testing::WithParamInterface<InterludeCase> {};

TEST_P(PauseInInterlude, HoldsTheJingleAndTheWait) {
    const InterludeCase &c = GetParam();
    play_from(fixture_box_level(), 100, FLOOR_Y);
    sound_log.position = 100; // every voice plays on
    sound_log.next_voice = 7;
    round.play_ticks = c.play_ticks;
    step();
    steps(c.to_jingle);
    ASSERT_EQ(round.state, c.state);
    ASSERT_EQ(times_played(*c.jingle), 1);
    const int state_ticks = round.state_ticks, banner_y = round.banner.y;

    tap(KEY_P);
    ASSERT_TRUE(round.paused) << "P was not read in the interlude";
    EXPECT_EQ(sound_log.held, std::vector<int>{7});
    steps(20 * TICKS_PER_SECOND); // twice the longest any jingle is waited for
    EXPECT_EQ(round.state, c.state);
    EXPECT_EQ(round.state_ticks, state_ticks) << "the wait went on while paused";
    EXPECT_EQ(round.banner.y, banner_y) << "the banner moved while paused";

    tap(KEY_P);
    EXPECT_FALSE(round.paused);
    EXPECT_EQ(sound_log.went_on, std::vector<int>{7});
    EXPECT_EQ(round.state, c.state) << "the jingle, two seconds long, is still waited for";
    EXPECT_EQ(round.state_ticks, state_ticks + 2);
    EXPECT_EQ(times_played(*c.jingle), 1) << "the jingle goes on, not afresh";
}
INSTANTIATE_TEST_SUITE_P(Interludes, PauseInInterlude, testing::ValuesIn(interlude_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The paused frame: the play-field as it stands with "PAUSED" centred over it.
TEST_F(RoundPause, FrameShowsPausedOverThePlayField) {
    play_from(fixture_box_level(), 60, FLOOR_Y, 200, FLOOR_Y);
    compose();
    EXPECT_NE(text_at(frame, 104, 96, WHITE, 6), "PAUSED") << "shown unpaused";
    tap(KEY_P);
    compose();
    // The round banner gives way while paused. Six cells of 8 centred on the field's middle column,
    // 128.
    EXPECT_EQ(text_at(frame, 104, 96, WHITE, 6), "PAUSED");
    EXPECT_EQ(rgb_at(frame, 4, 196), rgb(120, 80, 40)) << "the field is drawn";
}

// Under the word, the keys that go on and that leave, as the settings name them.
TEST_F(RoundPause, LineUnderThePauseNamesItsKeys) {
    struct {
        const char *settings;
        int pause_key;
        int x;
        const char *line;
    } cases[] = {{"", KEY_P, 44, "P GOES ON, ESC LEAVES"},
                 {"[keys]\npause = F5\n", KEY_F5, 40, "F5 GOES ON, ESC LEAVES"}};
    for (const auto &c : cases) {
        use_settings(c.settings);
        play_from(fixture_box_level(), 60, FLOOR_Y, 200, FLOOR_Y);
        compose();
        int n = static_cast<int>(strlen(c.line));
        EXPECT_NE(text_at(frame, c.x, 108, WHITE, n), c.line) << "shown unpaused";
        tap(c.pause_key);
        compose();
        EXPECT_EQ(text_at(frame, c.x, 108, WHITE, n), c.line);
        tap(c.pause_key);
    }
    use_settings("");
}

// The word lies straight on the field, with no box: over a row of bricks, the cells'
// empty rows show the bricks, and a dark outline rims the letters (the fixture glyphs'
// top row is solid).
TEST_F(RoundPause, PausedHasAnOutlineAndNoBox) {
    Level *level = fixture_box_level();
    fixture_set_solid(level, 12, 12, 19); // y 96 to 103, under the word
    play_from(level, 60, FLOOR_Y, 200, FLOOR_Y);
    tap(KEY_P);
    compose();
    ASSERT_EQ(text_at(frame, 104, 96, WHITE, 6), "PAUSED");
    int rimmed = 0;
    for (int x = 104; x < 152; x++) {
        EXPECT_EQ(rgb_at(frame, x, 101), rgb(120, 80, 40)) << x;
        if (rgb_at(frame, x, 97) != WHITE) continue;
        EXPECT_EQ(rgb_at(frame, x, 98), rgb(0, 0, 0)) << x;
        rimmed++;
    }
    EXPECT_GE(rimmed, 6);
}

// --- volumes and mute ------------------------------------------------------------------

class Volume : public RoundFixture {
  protected:
    void TearDown() override {
        use_settings("");
        RoundFixture::TearDown();
    }
};

// Every play of a tune or jingle takes music_volume, every laugh effects_volume.
TEST_F(Volume, MusicAndEffectsPlayAtTheirVolumes) {
    use_settings("[sound]\nmusic_volume = 100\neffects_volume = 40\n");
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step();
    round.players[0].delay = 0;
    key[KEY_DOWN] = 1;
    step();
    key[KEY_DOWN] = 0;
    round.play_ticks = TOO_LATE_TICKS;
    steps(2); // into the too-late interlude, whose first tick starts its jingle
    ASSERT_EQ(sound_log.played.size(), 3u);
    EXPECT_EQ(sound_log.played[0].sample, theme_sample);
    EXPECT_EQ(sound_log.played[0].volume, 100);
    EXPECT_EQ(sound_log.played[1].sample, laugh_samples[0]);
    EXPECT_EQ(sound_log.played[1].volume, 40);
    EXPECT_EQ(sound_log.played[2].sample, too_late_sample);
    EXPECT_EQ(sound_log.played[2].volume, 100);
}

// M silences what sounds and what starts while muted; pressed again, each voice has its
// own volume back. Holding M is one press.
TEST_F(Volume, MuteSilencesEverythingAndGivesTheVolumesBack) {
    use_settings("[sound]\nmusic_volume = 200\neffects_volume = 90\n");
    sound_log.position = 0;
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step(); // theme on voice 3
    key[KEY_M] = 1;
    steps(30);
    key[KEY_M] = 0;
    EXPECT_TRUE(sound_muted());
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 0}}));

    laugh_now(6);
    ASSERT_EQ(times_played(laugh_samples[0]), 1);
    EXPECT_EQ(sound_log.played.back().volume, 0) << "a laugh while muted starts silent";

    sound_log.volumes.clear();
    key[KEY_M] = 1;
    step();
    key[KEY_M] = 0;
    EXPECT_FALSE(sound_muted());
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 200}, {6, 90}}));
}

// M while paused silences the voices the pause holds too, so they go on silent; pressed
// again, still paused, they have their volumes back.
TEST_F(Volume, MuteWhilePausedReachesTheHeldVoices) {
    use_settings("[sound]\nmusic_volume = 200\n");
    sound_log.position = 0;
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step(); // theme on voice 3
    auto tap = [this](int scancode) {
        key[scancode] = 1;
        step();
        key[scancode] = 0;
        step();
    };
    tap(KEY_P);
    ASSERT_EQ(sound_log.held, std::vector<int>{3});
    tap(KEY_M);
    EXPECT_TRUE(sound_muted());
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 0}}));
    tap(KEY_M);
    EXPECT_FALSE(sound_muted());
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 0}, {3, 200}}));
    EXPECT_TRUE(round.paused) << "M is no pause key";
    EXPECT_TRUE(sound_log.went_on.empty());
}

} // namespace

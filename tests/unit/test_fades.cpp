// test_fades.cpp -- a stopped or paused voice fades out before it is cut or held, and a
// held voice fades back in, so none of them clicks
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "round_fixture.h"

namespace {

// What each voice was sliding to when the game cut a sample or held a voice: the fake
// slide is over at once, so a voice faded out first reads 0 here.
std::vector<int> level_at_cut, level_at_hold;

void stop_after_looking(const SAMPLE *s) {
    level_at_cut.push_back(fake_voice_level(3));
    fake_stop_sample(s);
}

void hold_after_looking(int voice) {
    level_at_hold.push_back(fake_voice_level(voice));
    fake_voice_hold(voice);
}

// A clock that only the game's own rests move on.
long long fake_clock_ms;
int rests;
void fake_rest(unsigned int ms) {
    fake_clock_ms += ms;
    rests++;
}
long long fake_now() {
    return fake_clock_ms;
}
int never_silent(int) {
    return 100;
}

class Fades : public RoundFixture {
  protected:
    void SetUp() override {
        RoundFixture::SetUp();
        level_at_cut.clear();
        level_at_hold.clear();
        fake_clock_ms = rests = 0;
        hooks.stop_sample = stop_after_looking;
        hooks.voice_hold = hold_after_looking;
        hooks.rest = fake_rest;
        hooks.now_ms = fake_now;
        sound_log.position = 0; // every voice sounds
    }

    // Through the walk-in: the theme plays on voice 3.
    void into_play() {
        begin(fixture_box_level(), 2);
        while (round.state == ROUND_WALK_IN) step();
        ASSERT_EQ(times_played(theme_sample), 1);
    }

    void tap(int scancode) {
        key[scancode] = 1;
        step();
        key[scancode] = 0;
        step();
    }
};

// The hurry-up's cut of the theme, and Esc leaving the round: the theme is faded to
// nothing, and only then stopped.
TEST_F(Fades, TheThemeFadesOutBeforeItIsCut) {
    into_play();
    round.play_ticks = HURRY_UP_TICKS;
    step();
    ASSERT_EQ(round.state, ROUND_HURRY_UP);
    ASSERT_TRUE(sound_log.stopped.empty());
    step(); // the hurry-up's first tick cuts the theme
    EXPECT_EQ(sound_log.stopped, std::vector<const SAMPLE *>{theme_sample});
    EXPECT_EQ(sound_log.ramps, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_EQ(level_at_cut, std::vector<int>{0});
    end_round();

    level_at_cut.clear();
    sound_log = SoundLog{};
    sound_log.position = 0;
    into_play();
    key[KEY_ESC] = 1;
    step();
    key[KEY_ESC] = 0;
    ASSERT_EQ(round.state, ROUND_LEAVE);
    end_round();
    EXPECT_EQ(sound_log.stopped, (std::vector<const SAMPLE *>{theme_sample, theme_fast_sample}));
    EXPECT_EQ(sound_log.ramps, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_EQ(level_at_cut, (std::vector<int>{0, 0}));
}

// Paused, each sounding voice fades out and is then held; going on, it starts from
// silence and fades back in to its own volume, or stays silent while muted.
TEST_F(Fades, APauseFadesOutAndInAgain) {
    use_settings("[sound]\nmusic_volume = 200\neffects_volume = 90\n");
    into_play();
    laugh_now(4);
    ASSERT_EQ(times_played(laugh_samples[0]), 1);

    tap(KEY_P);
    ASSERT_TRUE(round.paused);
    EXPECT_EQ(sound_log.held, (std::vector<int>{3, 4}));
    EXPECT_EQ(level_at_hold, (std::vector<int>{0, 0})) << "held before the fade was over";
    sound_log.ramps.clear();
    sound_log.volumes.clear();
    sound_log.position = -1; // as the library reports a held voice
    tap(KEY_P);
    ASSERT_FALSE(round.paused);
    EXPECT_EQ(sound_log.went_on, (std::vector<int>{3, 4}));
    sound_log.position = 0;
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 0}, {4, 0}}));
    EXPECT_EQ(sound_log.ramps, (std::vector<std::pair<int, int>>{{3, 200}, {4, 90}}));

    tap(KEY_P);
    tap(KEY_M);
    sound_log.ramps.clear();
    tap(KEY_P);
    EXPECT_EQ(sound_log.ramps, (std::vector<std::pair<int, int>>{{3, 0}, {4, 0}}))
        << "muted, the pause's end brings no sound back";
    use_settings("");
}

// A stop waits for the fade, a few milliseconds at most, even when the mixer lags; a
// voice already silent costs no wait at all.
TEST_F(Fades, AStopWaitsForTheFadeButNeverLong) {
    into_play();
    hooks.voice_level = never_silent;
    sound_stop(SOUND_THEME);
    EXPECT_EQ(sound_log.stopped, std::vector<const SAMPLE *>{theme_sample});
    EXPECT_GE(fake_clock_ms, 10);
    EXPECT_LE(fake_clock_ms, 70);

    hooks.voice_level = fake_voice_level;
    fake_clock_ms = rests = 0;
    sound_log.next_voice = 5;
    sound_play(SOUND_THEME, SOUND_PAN_CENTRE);
    sound_stop(SOUND_THEME);
    EXPECT_EQ(rests, 0);

    // Nothing sounding, nothing to fade: the stop is at once.
    sound_log.position = -1;
    sound_log.ramps.clear();
    sound_stop(SOUND_THEME_FAST);
    EXPECT_TRUE(sound_log.ramps.empty());
    EXPECT_EQ(rests, 0);
}

} // namespace

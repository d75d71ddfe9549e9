// test_fades.cpp -- every stop, pause, mute and un-mute is a fade exact to the sample: a
// faded copy of the frames a voice would play next takes over from it in one instant,
// and a voice that sounds again has its next frames faded in, given back once read
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/fade.h"
#include "round_fixture.h"
#include "screens/story.h"

namespace {

enum { RATE = 44100, FADE_FRAMES = RATE * FADE_MS / 1000, LENGTH = RATE };

// What the mixer's hold was when each call came: a fade's calls all come inside one.
std::vector<std::string> calls;
void ended_seen(int voice) {
    calls.push_back(sound_log.mixer_holds ? "end(held mixer)" : "end");
    fake_voice_end(voice);
}
void hold_seen(int voice) {
    calls.push_back(sound_log.mixer_holds ? "hold(held mixer)" : "hold");
    fake_voice_hold(voice);
}
int play_seen(const SAMPLE *s, int volume, int pan, int frequency, int loop) {
    calls.push_back(sound_log.mixer_holds ? "play(held mixer)" : "play");
    return fake_play_sample(s, volume, pan, frequency, loop);
}

// A clock that only the game's own rests move on.
long long fake_clock_ms;
void fake_rest(unsigned int ms) {
    fake_clock_ms += ms;
}
long long fake_now() {
    return fake_clock_ms;
}

// Frame i of the samples below, above silence: a slow saw, so a frame's place can be read.
int level_of(long i) {
    return 2000 + int(i % 1000) * 10;
}

class Fades : public RoundFixture {
  protected:
    void SetUp() override {
        RoundFixture::SetUp();
        calls.clear();
        fake_clock_ms = 0;
        hooks.voice_end = ended_seen;
        hooks.play_sample = play_seen;
        hooks.rest = fake_rest;
        hooks.now_ms = fake_now;
        // A second of sound at 44.1 kHz in place of the fixture's tiny samples.
        theme_sample = real_sample();
        laugh_samples[0] = real_sample();
        start_sample = real_sample();
    }
    void TearDown() override {
        sound_reset(); // frees the copies before the samples go
        use_settings("");
        start_sample = nullptr;
        RoundFixture::TearDown();
    }

    SAMPLE *real_sample() {
        SAMPLE *s = create_sample(16, 0, RATE, LENGTH);
        for (long i = 0; i < LENGTH; i++)
            static_cast<unsigned short *>(s->data)[i] = (unsigned short)(0x8000 + level_of(i));
        samples.push_back(s);
        return s;
    }

    static int frame(const SAMPLE *s, long i) {
        return static_cast<const unsigned short *>(s->data)[i] - 0x8000;
    }
    // The last thing played: the faded copy, when a fade made one.
    const SAMPLE *last_played() const { return sound_log.played.back().sample; }
};

// The copy starts on the frame the voice was to read next, at the voice's volume and
// pan, and falls smoothly to silence in FADE_MS: every frame of it is the frame the
// voice would have played, times a gain that only falls, by small steps. Round the end
// of a looping sound the copy goes on from the loop's start; a sound that plays once
// gives what is left of it.
struct StopCase {
    const char *name;
    bool loops;
    int at;              // the voice's position when stopped
    long copied;         // frames in the copy
    long wraps_at_frame; // the copy's frame that comes from the sound's first; -1: none
};
const StopCase stop_cases[] = {
    {"in_the_middle", true, 1000, FADE_FRAMES, -1},
    {"round_the_loop", true, LENGTH - 100, FADE_FRAMES, 100},
    {"the_end_of_a_sound_played_once", false, LENGTH - 100, 100, -1},
};
void PrintTo(const StopCase &c, std::ostream *os) {
    *os << c.name;
}
class FadeStop : public Fades, public testing::WithParamInterface<StopCase> {};

TEST_P(FadeStop, ACopyOfTheNextFramesFadesOutInTheVoicesPlace) {
    const StopCase &c = GetParam();
    SAMPLE *s = c.loops ? theme_sample : laugh_samples[0];
    sound_log.next_voice = 3;
    sound_play(c.loops ? SOUND_THEME : SOUND_LAUGH, 90);
    sound_log.position = c.at;
    sound_log.next_voice = 9;
    calls.clear();
    sound_stop(c.loops ? SOUND_THEME : SOUND_LAUGH);

    EXPECT_EQ(sound_log.ended, std::vector<int>{3});
    EXPECT_EQ(calls, (std::vector<std::string>{"play(held mixer)", "end(held mixer)"}));
    EXPECT_EQ(sound_log.mixer_holds, 0);
    const SAMPLE *copy = last_played();
    ASSERT_NE(copy, s);
    EXPECT_EQ(sound_log.played.back().volume, 255);
    EXPECT_EQ(sound_log.played.back().pan, 90);
    EXPECT_EQ(sound_log.played.back().loop, 0);
    ASSERT_EQ((long)copy->len, c.copied);
    double gain = 1.0;
    for (long i = 0; i < c.copied; i++) {
        const long from =
            c.wraps_at_frame >= 0 && i >= c.wraps_at_frame ? i - c.wraps_at_frame : c.at + i;
        const double g = double(frame(copy, i)) / level_of(from);
        ASSERT_LE(g, gain + 1e-3) << "frame " << i;
        ASSERT_GE(gain - g, -1e-3);
        ASSERT_LE(gain - g, 3.0 / c.copied) << "a step in the fade at frame " << i;
        gain = g;
    }
    EXPECT_GT(double(frame(copy, 0)) / level_of(c.at), 0.99) << "the copy starts at full level";
    EXPECT_EQ(frame(copy, c.copied - 1), 0) << "and ends in silence";
}
INSTANTIATE_TEST_SUITE_P(Positions, FadeStop, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<StopCase> &i) { return i.param.name; });

// Muted, the voice goes silent in the instant its faded copy takes over, and plays on;
// un-muted, the frames it reads next are faded in where they lie, its volume back in the
// same instant, and given back exactly once it has read past them (not before).
TEST_F(Fades, MuteFadesOutAndUnmuteFadesInWhereTheVoiceReads) {
    use_settings("[sound]\nmusic_volume = 200\n");
    sound_play(SOUND_THEME, SOUND_PAN_CENTRE); // voice 3
    sound_log.position = 1000;
    sound_log.next_voice = 9;
    sound_toggle_mute();
    EXPECT_EQ(sound_log.volumes, (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_TRUE(sound_log.ended.empty());
    EXPECT_EQ(sound_log.played.back().volume, 200) << "the copy sounds as the voice did";
    EXPECT_EQ(last_played()->len, (unsigned long)FADE_FRAMES);

    sound_log.position = 5000;
    sound_toggle_mute();
    EXPECT_EQ(sound_log.volumes.back(), (std::pair<int, int>{3, 200}));
    EXPECT_EQ(sound_log.mixer_holds, 0);
    EXPECT_EQ(frame(theme_sample, 5000), 0) << "the fade-in starts from silence";
    EXPECT_NEAR(frame(theme_sample, 5000 + FADE_FRAMES / 2), level_of(5000 + FADE_FRAMES / 2) / 2,
                20);
    EXPECT_GT(frame(theme_sample, 5000 + FADE_FRAMES - 1), 0.99 * level_of(5000 + FADE_FRAMES - 1));
    EXPECT_EQ(frame(theme_sample, 5000 + FADE_FRAMES), level_of(5000 + FADE_FRAMES));
    EXPECT_EQ(frame(theme_sample, 4999), level_of(4999));

    sound_log.position = 5000 + FADE_FRAMES - 1; // still reading the faded frames
    sound_tend();
    EXPECT_EQ(frame(theme_sample, 5000), 0);
    sound_log.position = 5000 + FADE_FRAMES;
    sound_tend();
    for (long i = 0; i < LENGTH; i++) ASSERT_EQ(frame(theme_sample, i), level_of(i)) << i;
}

// Two voices of one sound faded in over frames that overlap are given back newest
// first, so the sound ends up as it was; and a sound about to be destroyed has its
// frames given back at once.
TEST_F(Fades, OverlappingFadeInsAreGivenBackWhole) {
    sound_log.next_voice = 4;
    sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE);
    sound_log.next_voice = 5;
    sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE);
    sound_toggle_mute();
    sound_log.position = 2000;
    fade_in({4, laugh_samples[0], 255, SOUND_PAN_CENTRE, false});
    sound_log.position = 2500;
    fade_in({5, laugh_samples[0], 255, SOUND_PAN_CENTRE, false});
    sound_log.position = 9000; // both read past
    sound_tend();
    for (long i = 0; i < LENGTH; i++) ASSERT_EQ(frame(laugh_samples[0], i), level_of(i)) << i;

    sound_log.position = 3000;
    fade_in({5, laugh_samples[0], 255, SOUND_PAN_CENTRE, false});
    ASSERT_EQ(frame(laugh_samples[0], 3000), 0);
    fade_give_back(laugh_samples[0]);
    for (long i = 0; i < LENGTH; i++) ASSERT_EQ(frame(laugh_samples[0], i), level_of(i)) << i;
}

// A pause holds each voice where its fade-out ends and its end takes it up there,
// fading in: the music keeps its place. Every copy is played before any voice is held,
// since the library hands a held voice's channel to the next play that finds none free.
// A laugh whose fade takes the last of it is over and is not held. Muted, the pause
// passes over nothing and the end brings no sound.
TEST_F(Fades, APauseKeepsTheMusicsPlaceAndFadesBackIn) {
    hooks.voice_hold = hold_seen;
    sound_play(SOUND_THEME, SOUND_PAN_CENTRE); // voice 3
    sound_log.next_voice = 6;
    sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE);
    sound_log.next_voice = 9; // the copies'
    sound_log.position = 1000;
    calls.clear();
    sound_pause_all();
    EXPECT_EQ(calls, (std::vector<std::string>{"play(held mixer)", "play(held mixer)",
                                               "hold(held mixer)", "hold(held mixer)"}));
    EXPECT_EQ(sound_log.held, (std::vector<int>{3, 6}));
    EXPECT_EQ(last_played()->len, (unsigned long)FADE_FRAMES);
    sound_resume_all();
    EXPECT_EQ(sound_log.places,
              (std::vector<std::pair<int, int>>{{3, 1000 + FADE_FRAMES}, {6, 1000 + FADE_FRAMES}}));
    EXPECT_EQ(sound_log.went_on, (std::vector<int>{3, 6}));
    EXPECT_EQ(frame(theme_sample, 1000 + FADE_FRAMES), 0) << "fades in from silence";

    sound_log.position = LENGTH - 10;
    sound_pause_all();
    EXPECT_EQ(sound_log.ended, std::vector<int>{6});
    EXPECT_EQ(sound_log.held, (std::vector<int>{3, 6, 3})) << "the laugh's fade was its end";

    sound_resume_all();
    sound_toggle_mute();
    sound_log.position = 7000;
    const size_t played = sound_log.played.size();
    sound_pause_all();
    EXPECT_EQ(sound_log.played.size(), played) << "a muted voice has nothing to fade";
    sound_resume_all();
    EXPECT_EQ(sound_log.places.back(), (std::pair<int, int>{3, 7000}));
    EXPECT_EQ(sound_log.volumes.back(), (std::pair<int, int>{3, 0}));
}

// The library may give a faded copy the voice of a sound of the game's that has ended:
// the voice is the copy's then, and the pause leaves it alone.
TEST_F(Fades, AVoiceACopyHasTakenIsNoLongerTheGames) {
    sound_log.next_voice = 6;
    sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE); // over by the time its voice is taken
    sound_log.next_voice = 3;
    sound_play(SOUND_THEME, SOUND_PAN_CENTRE);
    sound_log.position = 1000;
    sound_log.next_voice = 6; // the theme's copy
    sound_stop(SOUND_THEME);
    ASSERT_EQ(last_played()->len, (unsigned long)FADE_FRAMES);
    sound_pause_all();
    EXPECT_TRUE(sound_log.held.empty()) << "the copy was taken for the laugh";
}

// A faded copy is freed once it has played; the game's end waits for the last ones,
// a moment at most, and then for the sound card to play them; with none it does not wait.
TEST_F(Fades, TheGamesEndWaitsForItsLastFadesAMomentAtMost) {
    sound_finish();
    EXPECT_EQ(fake_clock_ms, 0);

    sound_play(SOUND_THEME, SOUND_PAN_CENTRE);
    sound_log.position = 100;
    sound_log.next_voice = 9;
    sound_stop(SOUND_THEME);
    EXPECT_TRUE(fade_sounding());
    sound_finish(); // the fake copy never ends
    EXPECT_GE(fake_clock_ms, 200);
    EXPECT_LE(fake_clock_ms, 500);

    sound_log.position = -1; // now it has
    sound_tend();
    EXPECT_FALSE(fade_sounding());
}

// The hurry-up's cut of the theme is a fade, and a skipped story fades its start jingle
// out over half a second, so it does not run on into the round's theme.
TEST_F(Fades, TheHurryUpAndASkippedStoryFadeTheirMusicOut) {
    sound_log.position = 0;
    begin(fixture_box_level(), 2);
    while (round.state == ROUND_WALK_IN) step();
    ASSERT_EQ(times_played(theme_sample), 1);
    sound_log.next_voice = 9;
    round.play_ticks = HURRY_UP_TICKS;
    steps(2);
    ASSERT_EQ(round.state, ROUND_HURRY_UP);
    EXPECT_EQ(sound_log.ended, std::vector<int>{3});
    EXPECT_EQ(last_played()->len, (unsigned long)FADE_FRAMES);
    end_round();

    sound_log.next_voice = 4;
    story_screen.enter();
    ASSERT_EQ(times_played(start_sample), 1);
    story_screen.tick({});
    EXPECT_TRUE(sound_log.ended.size() == 1) << "the story's jingle plays on";
    TickCommands skip = {};
    skip.menu = MENU_GO_ON | MENU_SKIP;
    story_screen.tick(skip);
    EXPECT_EQ(sound_log.ended.back(), 4);
    EXPECT_EQ(last_played()->len, (unsigned long)RATE * STORY_SKIP_FADE_MS / 1000);
    story_screen.leave();
}

} // namespace

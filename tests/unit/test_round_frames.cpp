// test_round_frames.cpp -- a scripted two-player round, its frames and its sounds
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "round_fixture.h"
#include "shell/checksum.h"

namespace {

// Player one's keys, then player two's: left, right, jump, laugh, blow.
const int pad_keys[2][5] = {{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_RSHIFT},
                            {KEY_A, KEY_D, KEY_W, KEY_S, KEY_LCONTROL}};

// The keys held at step `t`: a pattern that changes every few ticks, the same each run.
void script_keys(int t) {
    uint32_t r = 12345u + static_cast<uint32_t>(t / 7) * 2654435761u;
    r ^= r >> 13;
    r *= 0x5bd1e995u;
    r ^= r >> 15;
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 5; k++) {
            // Walking is held often, laughing seldom.
            int odds = k < 2 ? 3 : k == 3 ? 13 : 5;
            key[pad_keys[p][k]] = ((r >> (p * 5 + k)) * 7 + k) % odds == 0;
        }
    // A pause of 50 ticks in play, and one of 40 during the hurry-up banner's wait.
    key[KEY_P] = t == 1300 || t == 1350 || t == 3790 || t == 3830;
}

// Marks each frame of each strip, and its mirror, with a patch of its own colour, so a
// frame shows which frame of which strip it is.
void mark_frames(Sprite *look, int id) {
    for (int slot = 0; slot < look->animation_count; slot++) {
        Animation *a = look->animations[slot];
        BITMAP *sheets[2] = {a->sheet, a->mirrored_sheet};
        for (int m = 0; m < 2; m++)
            for (int f = 0; f < a->frame_count; f++)
                rectfill(sheets[m], f * a->frame_width + 1 + m, 1, f * a->frame_width + 3 + m, 3,
                         makecol(40 * f + 20 * m, 50 * slot, 60 * id));
    }
}

// Made by this same script on the game as it was before a round's state became one
// value (the round stepping the Sprites and bubbles of the sprite list, and waiting on
// the mixer, here a mixer that never ends a voice; player two's bubble set on its
// second frame, as the story left it): after every 600 steps, a running
// checksum of every 10th frame's pixels and of both characters' places, slots, frames
// and ticks after every step, the round's stage and the sounds played so far. The
// frames from the first pause on were made again when the pause came to name its keys
// under its word (the only change: without that line they are the earlier ones).
struct Checkpoint {
    int steps;
    uint64_t frames, places;
    int stage, sounds;
};
const Checkpoint checkpoints[] = {
    {600, 0x651feb1c0cebc808ull, 0xcd0691768cab0a1aull, 2, 15},
    {1200, 0x0634eabbece5058bull, 0x9645f4d506df6152ull, 2, 30},
    {1800, 0xe4bbd420dc9f315dull, 0x17bf38ed128da5c7ull, 2, 47},
    {2400, 0xc2d8bf50044b97edull, 0xc7f9a1597d1024deull, 2, 62},
    {3000, 0xde1521796c75f012ull, 0x69932d2587117408ull, 2, 73},
    {3600, 0x0409d2f9900eb9a7ull, 0xa27aae0e7f3f0188ull, 2, 81},
    {4200, 0xfc50756d121ece29ull, 0xa35d980b5f704b08ull, 2, 94},
    {4800, 0xe7fac44beb4aec43ull, 0xed1d102bd3678039ull, 4, 111},
    {5400, 0x67525c146031bbb0ull, 0x71dd9cfea2469c1cull, 2, 128},
};
// The same run's stage changes (the step after which each came), and a checksum of
// every sound played: which sample, its pan and its loop flag.
const int stage_changes[][3] = {{90, ROUND_WALK_IN, ROUND_PLAY},
                                {3740, ROUND_PLAY, ROUND_HURRY_UP},
                                {3896, ROUND_HURRY_UP, ROUND_PLAY},
                                {4796, ROUND_PLAY, ROUND_TOO_LATE},
                                {4918, ROUND_TOO_LATE, ROUND_PLAY}};
const uint64_t sounds_checksum = 0xf2ebfd75edd1d3a3ull;

} // namespace

class RoundFrames : public RoundFixture {
  protected:
    // The round's own sounds played so far, in order; a fade's copy of a held or stopped
    // voice's next frames is no sound of the round's.
    std::vector<PlayedSound> round_sounds() const {
        const SAMPLE *all[] = {theme_sample,    theme_fast_sample, hurry_up_sample,
                               too_late_sample, laugh_samples[0],  laugh_samples[1]};
        std::vector<PlayedSound> own;
        for (const PlayedSound &p : sound_log.played)
            if (std::find(std::begin(all), std::end(all), p.sample) != std::end(all))
                own.push_back(p);
        return own;
    }
};

// Two players walk, jump, blow and laugh on a level with platforms, pause in play and
// during the hurry-up banner's wait, and play on through the hurry-up and the too-late
// jingle: every frame, place and sound as the game gave them before.
TEST_F(RoundFrames, ScriptedRoundShowsAndSoundsAsBefore) {
    SAMPLE *hurry = create_sample(8, 0, 22050, 33075); // 1.5 s: 90 ticks
    SAMPLE *late = create_sample(8, 0, 11025, 22051);  // just over 2 s: 121 ticks
    samples.push_back(hurry);
    samples.push_back(late);
    hurry_up_sample = hurry;
    too_late_sample = late;
    sound_log.position = 0; // the mixer never ends a voice: the waits are the ticks'
    Level *level = fixture_box_level();
    fixture_set_solid(level, 19, 4, 12);
    fixture_set_solid(level, 14, 18, 26);
    fixture_set_solid(level, 9, 8, 20);
    mark_frames(players[0].sprite, 1);
    mark_frames(players[1].sprite, 2);
    mark_frames(hurry_up_sprite, 3);
    mark_frames(bubble_look, 4);
    begin(level, 2);
    int stage = round.state;
    std::vector<std::array<int, 3>> changes;
    size_t next_checkpoint = 0;
    uint64_t frames = CHECKSUM_START, places = CHECKSUM_START;
    for (int t = 0; t < 5400; t++) {
        script_keys(t);
        step();
        if (round.state != stage) {
            changes.push_back({t, stage, round.state});
            stage = round.state;
        }
        for (int i = 0; i < 2; i++) {
            const Pose *s = sprite(i);
            int v[7] = {s->x, s->y, s->flipped, s->visible, s->current, s->frame, s->tick};
            places = checksum_bytes(v, sizeof v, places);
        }
        if (t % 10 == 0) {
            compose();
            BITMAP *b = frame;
            for (int y = 0; y < b->h; y++)
                for (int x = 0; x < b->w; x++) {
                    int c = getpixel(b, x, y);
                    frames = checksum_bytes(&c, sizeof c, frames);
                }
        }
        if (t % 600 == 599) {
            const Checkpoint &c = checkpoints[next_checkpoint++];
            ASSERT_EQ(c.steps, t + 1);
            EXPECT_EQ(frames, c.frames) << "the frames up to step " << t + 1;
            EXPECT_EQ(places, c.places) << "the characters up to step " << t + 1;
            EXPECT_EQ(round.state, c.stage) << "after step " << t + 1;
            EXPECT_EQ(int(round_sounds().size()), c.sounds) << "after step " << t + 1;
        }
    }
    uint64_t sounds = CHECKSUM_START;
    for (const PlayedSound &p : round_sounds()) {
        int which = -1;
        const SAMPLE *all[] = {theme_sample,    theme_fast_sample, hurry_up_sample,
                               too_late_sample, laugh_samples[0],  laugh_samples[1]};
        for (int i = 0; i < 6; i++)
            if (all[i] == p.sample) which = i;
        int v[3] = {which, p.pan, p.loop};
        sounds = checksum_bytes(v, sizeof v, sounds);
    }
    EXPECT_EQ(next_checkpoint, std::size(checkpoints));
    ASSERT_EQ(changes.size(), std::size(stage_changes));
    for (size_t i = 0; i < changes.size(); i++)
        EXPECT_EQ(changes[i], (std::array<int, 3>{stage_changes[i][0], stage_changes[i][1],
                                                  stage_changes[i][2]}));
    EXPECT_EQ(sounds, sounds_checksum);
    EXPECT_EQ(sound_log.stopped.size(), 1u) << "the theme, for the hurry-up";
    EXPECT_EQ(sound_log.held.size(), 2u) << "two pauses, each holding the one music voice";
}

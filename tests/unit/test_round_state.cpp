// test_round_state.cpp -- a round's state as one value: its step, its checksum, its frame
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "round_fixture.h"

namespace {

enum { FLOOR_Y = 191 };

// A tick's commands from a number: both players' actions change every few ticks, with a
// pause press now and then and Esc held on the last ticks.
TickCommands scripted(int t, int last) {
    TickCommands c = {};
    unsigned r = 2654435761u * unsigned(t / 5 + 1);
    c.asked[0] = (r >> 7) & 31;
    c.asked[1] = (r >> 13) & 31;
    if (t % 97 == 40 || t % 97 == 60) c.pressed |= COMMAND_PAUSE;
    if (t >= last - 3) c.held |= COMMAND_LEAVE;
    return c;
}

class OneState : public RoundFixture {
  protected:
    // Both players in play on a level with a platform, with bubbles about and the
    // hurry-up `to_hurry_up` ticks away.
    void busy(int to_hurry_up) {
        Level *level = fixture_box_level();
        fixture_set_solid(level, 19, 4, 14);
        play_from(level, 100, FLOOR_Y, 180, FLOOR_Y);
        round.play_ticks = HURRY_UP_TICKS - to_hurry_up;
        for (int i = 0; i < 6; i++) bubbles_spawn(&round, 40 + 20 * i, 100, 1 + i % 2);
    }
};

int played_while_stepping = 0;
int refuse_and_count(const SAMPLE *, int, int, int, int) {
    played_while_stepping++;
    return -1;
}

// The step reads its arguments and nothing else: two copies stepped with the same
// commands stay equal byte for byte, with everything global changed between the two
// (the players' keys and looks, the looks, the samples, the keys held), and the step
// itself plays no sound.
TEST_F(OneState, StepReadsOnlyItsArguments) {
    busy(200);
    RoundState a = round, b = round;
    RoundEvents ea, eb;
    const Player saved[2] = {players[0], players[1]};
    Sprite *const looks[3] = {hurry_up_sprite, banana_sprite, bubble_look};
    SAMPLE *const sounds[4] = {hurry_up_sample, too_late_sample, laugh_samples[0],
                               laugh_samples[1]};
    hooks.play_sample = refuse_and_count;
    played_while_stepping = 0;
    enum { TICKS = 600 };
    bool hurried = false;
    for (int t = 0; t < TICKS; t++) {
        const TickCommands c = scripted(t, TICKS);
        round_step(&a, level, c, &ea);
        // Everything the old round read from outside, changed.
        for (Player &p : players) {
            p.key_left = p.key_right = p.key_up = p.key_down = p.key_fire = KEY_SPACE;
            p.sprite = nullptr;
        }
        hurry_up_sprite = banana_sprite = bubble_look = nullptr;
        hurry_up_sample = too_late_sample = laugh_samples[0] = laugh_samples[1] = nullptr;
        for (int k = 0; k < KEY_MAX; k++) key[k] = 1;
        round_step(&b, level, c, &eb);
        release_all_keys();
        players[0] = saved[0];
        players[1] = saved[1];
        hurry_up_sprite = looks[0], banana_sprite = looks[1], bubble_look = looks[2];
        hurry_up_sample = sounds[0], too_late_sample = sounds[1];
        laugh_samples[0] = sounds[2], laugh_samples[1] = sounds[3];
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "tick " << t;
        ASSERT_EQ(ea.count, eb.count) << "tick " << t;
        ASSERT_EQ(std::memcmp(ea.events, eb.events, sizeof(RoundEvent) * ea.count), 0);
        hurried = hurried || a.state == ROUND_HURRY_UP;
    }
    EXPECT_TRUE(hurried) << "the script reached the hurry-up";
    EXPECT_EQ(a.state, ROUND_LEAVE);
    EXPECT_EQ(played_while_stepping, 0);
}

// The checksum changes with any one field of the state, and comes back with it.
TEST_F(OneState, ChecksumFollowsEveryField) {
    busy(100);
    steps(30);
    const uint64_t sum = round_checksum(&round);
    EXPECT_EQ(round_checksum(&round), sum);
    int *field = reinterpret_cast<int *>(&round);
    static_assert(sizeof(RoundState) % sizeof(int) == 0, "ints only");
    for (size_t i = 0; i < sizeof(RoundState) / sizeof(int); i++) {
        const int kept = field[i];
        field[i] = kept + 1;
        ASSERT_NE(round_checksum(&round), sum) << "int " << i;
        field[i] = kept;
        ASSERT_EQ(round_checksum(&round), sum) << "int " << i;
    }
    RoundState copy = round;
    EXPECT_EQ(round_checksum(&copy), sum) << "a copy sums the same";
}

// A round with its jingles loaded plays the same ticks whether a sound device plays
// them or none does: the same checksum every tick, through the hurry-up and the
// too-late jingle. Without a device every play is refused and no voice ever sounds.
TEST_F(OneState, SameTicksWithOrWithoutASoundDevice) {
    auto run = [this](bool device) {
        fake_sound_install();
        sound_log.next_voice = device ? 3 : -1;
        sound_log.position = device ? 0 : -1;
        busy(30);
        std::vector<uint64_t> sums;
        for (int t = 0; t < 900; t++) {
            if (t == 300) round.play_ticks = TOO_LATE_TICKS - 20;
            step();
            sums.push_back(round_checksum(&round));
        }
        EXPECT_EQ(times_played(hurry_up_sample), 1) << "device " << device;
        EXPECT_EQ(times_played(too_late_sample), 1) << "device " << device;
        EXPECT_EQ(round.state, ROUND_PLAY);
        return sums;
    };
    const std::vector<uint64_t> with = run(true), without = run(false);
    ASSERT_EQ(with.size(), without.size());
    for (size_t t = 0; t < with.size(); t++) ASSERT_EQ(with[t], without[t]) << "tick " << t;
}

// The jingle waits are taken from the samples once, when the round is set up: a
// sample released later changes nothing.
TEST_F(OneState, JingleWaitsAreTakenAtTheStart) {
    SAMPLE *jingle = create_sample(8, 0, 22050, 22050 * 3 / 2);
    samples.push_back(jingle);
    hurry_up_sample = jingle;
    too_late_sample = nullptr;
    begin(fixture_box_level());
    EXPECT_EQ(round.hurry_up_wait, 90);
    EXPECT_EQ(round.too_late_wait, 0);
    hurry_up_sample = nullptr;
    EXPECT_EQ(round.hurry_up_wait, 90);
}

// Bottom to top: the bubbles, player two, player one, the hurry-up banner, each over
// the one before where they overlap.
TEST_F(OneState, FiguresLieBubblesThenPlayerTwoThenPlayerOneThenTheBanner) {
    play_from(fixture_box_level(), 120, 100, 120, 100);
    bubbles_spawn(&round, 110, 95, 0);
    round.banner = Pose{126, 98, 0, -1, 0, 0, 0};
    const int banner = rgb(255, 0, 0), bubble = rgb(200, 200, 255);
    struct Layer {
        int *visible;
        int colour;
    } layers[] = {{&round.banner.visible, banner},
                  {&round.players[0].pose.visible, GREEN},
                  {&round.players[1].pose.visible, CYAN},
                  {&round.bubbles[0].pose.visible, bubble}};
    for (const Layer &l : layers) {
        compose();
        EXPECT_EQ(rgb_at(frame, 110, 95), l.colour);
        *l.visible = 0; // uncovers the one below
    }
    compose();
    EXPECT_EQ(rgb_at(frame, 110, 95), rgb(0, 0, 40)) << "the open field";
}

} // namespace

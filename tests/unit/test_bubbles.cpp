// test_bubbles.cpp -- a bubble's life from spawn to removal, and the round's bubbles
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/bubbles.h"
#include "game/commands.h"
#include "game/round.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"
#include "test_support.h"

namespace {

// Frame k of a sheet is filled with the colour k + 1 of its strip.
int frame_colour(int strip, int frame) {
    return makecol(40 + strip * 100, 20 + frame * 40, 200);
}

void write_strip(const ScratchDir &dir, const char *name, int strip, int frames) {
    BITMAP *sheet = create_bitmap(frames * 16, 16);
    for (int k = 0; k < frames; k++)
        rectfill(sheet, k * 16, 0, k * 16 + 15, 15, frame_colour(strip, k));
    dir.write(name, "");
    save_pcx(dir.file(name).c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

// The bubble look built from its files, and a round's state in its leave stage, where
// a step runs only the common tail: the bubbles' update and their poses' steps.
class Bubbles : public testing::Test {
  protected:
    ScratchDir dir;
    Sprite *look = nullptr;
    RoundState round = {};

    void SetUp() override {
        write_strip(dir, "media/bubbles-grow.pcx", 0, 4);
        write_strip(dir, "media/bubbles-pop.pcx", 1, 3);
        look = sheets_build_bubble();
        round.state = ROUND_LEAVE;
    }
    void TearDown() override { sprite_destroy(look); }

    // One game tick as the round runs it.
    void tick() {
        RoundEvents events;
        round_step(&round, nullptr, TickCommands{}, &events);
    }

    Bubble *spawn(int x, int y, int direction) {
        return bubbles_spawn(&round, x, y, direction) ? &round.bubbles[round.bubble_count - 1]
                                                      : nullptr;
    }
    void clear() {
        round.bubble_count = 0;
        std::memset(round.bubbles, 0, sizeof round.bubbles);
    }
};

TEST_F(Bubbles, SpawnAddsAFreshBubbleAfterTheOthers) {
    spawn(10, 20, 2);
    spawn(30, 40, 1);
    ASSERT_EQ(round.bubble_count, 2);
    EXPECT_EQ(round.bubbles[0].pose.x, 10) << "the older first";
    const Bubble &newer = round.bubbles[1];
    const Pose &s = newer.pose;
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.visible, -1);
    EXPECT_EQ(s.current, SLOT_GROW);
    EXPECT_EQ(s.frame, 0);
    EXPECT_EQ(s.tick, 0);
    EXPECT_EQ(newer.direction, 1);
    EXPECT_EQ(newer.age, 0);
}

// A round holds ROUND_BUBBLES_MAX bubbles: a blow with all of them alive spawns
// nothing and changes nothing, and room comes back as the oldest go.
TEST_F(Bubbles, AFullRoundSpawnsNothing) {
    for (int i = 0; i < ROUND_BUBBLES_MAX; i++) ASSERT_TRUE(spawn(i, 100, 0)) << i;
    const RoundState before = round;
    EXPECT_FALSE(bubbles_spawn(&round, 5, 5, 1));
    EXPECT_EQ(std::memcmp(&before, &round, sizeof round), 0);
    round.bubbles[0].age = BUBBLE_GONE_AGE - 1;
    tick();
    EXPECT_EQ(round.bubble_count, ROUND_BUBBLES_MAX - 1);
    EXPECT_EQ(round.bubbles[0].pose.x, 1) << "the rest moved up in order";
    EXPECT_NE(spawn(7, 8, 1), nullptr);
}

// The blow strip limits each player to one bubble per run of it, and a bubble lives
// 450 ticks: the array holds what two players blowing without a break leave alive.
TEST_F(Bubbles, RoomForTwoPlayersBlowingAtTheStripsRate) {
    const SheetLayout *blow = sheet_layout_of(SHEET_PLAYER, SLOT_BLOW);
    ASSERT_NE(blow, nullptr);
    const int strip_ticks = blow->frame_count * blow->ticks_per_frame;
    EXPECT_GE(ROUND_BUBBLES_MAX, 2 * ((BUBBLE_GONE_AGE + strip_ticks - 1) / strip_ticks));
}

// What one Bubble shows after the update and the pose step of a given age.
struct Seen {
    int x, y, visible, current, frame;
};

TEST_F(Bubbles, LivesThroughShotDriftBlinkAndPopAndIsGoneAt450) {
    spawn(100, 60, 1);
    std::vector<Seen> seen(1); // seen[age]
    for (int age = 1; age < 450; age++) {
        tick();
        ASSERT_EQ(round.bubble_count, 1) << "age " << age;
        const Bubble &b = round.bubbles[0];
        ASSERT_EQ(b.age, age);
        const Pose &s = b.pose;
        seen.push_back({s.x, s.y, s.visible, s.current, s.frame});
    }
    tick();
    EXPECT_EQ(round.bubble_count, 0);
    const Bubble zero = {};
    EXPECT_EQ(std::memcmp(&round.bubbles[0], &zero, sizeof zero), 0) << "its slot is cleared";

    // Shot: two pixels a tick for 34 ticks, then no further sideways.
    EXPECT_EQ(seen[1].x, 98);
    EXPECT_EQ(seen[34].x, 32);
    EXPECT_EQ(seen[449].x, 32);
    // Drift from age 35 on, even ages only: up to the ceiling line, then 34, 33, 32, ...
    const int drift[][2] = {{34, 60}, {35, 60}, {36, 59}, {37, 59}, {90, 32},
                            {91, 32}, {92, 34}, {94, 33}, {96, 32}, {98, 34}};
    for (const auto &d : drift) EXPECT_EQ(seen[d[0]].y, d[1]) << "age " << d[0];
    // The grow strip reaches its last frame on its 45th step and holds it.
    EXPECT_EQ(seen[44].frame, 2);
    EXPECT_EQ(seen[45].frame, 3);
    EXPECT_EQ(seen[360].frame, 3);
    EXPECT_EQ(seen[360].visible, -1);
    // Blink, then pop: shown for ages ending in 0 to 4.
    const int visible[][2] = {{361, 1}, {364, 1}, {365, 0}, {369, 0},
                              {370, 1}, {415, 0}, {419, 0}, {420, -1}};
    for (const auto &v : visible) EXPECT_EQ(seen[v[0]].visible, v[1]) << "age " << v[0];
    for (int age = 361; age < 420; age++) EXPECT_EQ(seen[age].current, 0) << "age " << age;
    const int pop[][2] = {{420, 0}, {423, 0}, {424, 1}, {428, 1}, {429, 2}, {449, 2}};
    for (const auto &p : pop) {
        EXPECT_EQ(seen[p[0]].current, 1) << "age " << p[0];
        EXPECT_EQ(seen[p[0]].frame, p[1]) << "age " << p[0];
    }
}

TEST_F(Bubbles, DirectionDecidesTheSideways) {
    const int after_shot[][2] = {{1, 32}, {2, 168}, {0, 100}, {7, 100}};
    for (const auto &d : after_shot) {
        spawn(100, 60, d[0]);
        for (int age = 1; age <= 40; age++) {
            tick();
            if (age == 34 || age == 40) {
                EXPECT_EQ(round.bubbles[0].pose.x, d[1]) << "direction " << d[0];
            }
        }
        EXPECT_EQ(round.bubbles[0].pose.y, 57) << "drift at 36, 38, 40 whatever the direction";
        clear();
    }
}

TEST_F(Bubbles, DriftOnlyOnEvenAgesFrom36) {
    // {age before the update, y before, y after}
    const int cases[][3] = {{35, 32, 34}, {35, 33, 32}, {35, 40, 39}, {35, -5, -3},
                            {36, 32, 32}, {36, 40, 40}, {33, 40, 40}, {33, 32, 32}};
    for (const auto &c : cases) {
        Bubble *b = spawn(50, c[1], 0);
        b->age = c[0];
        bubbles_update(&round);
        EXPECT_EQ(b->pose.y, c[2]) << "age " << c[0] + 1 << " from y " << c[1];
        clear();
    }
}

// Bubbles oldest first with the given ages; the 449s expire in the next update.
struct ExpiryCase {
    const char *name;
    std::vector<int> ages;
};

void PrintTo(const ExpiryCase &c, std::ostream *os) {
    *os << c.name;
}

class BubbleExpiry : public Bubbles, public testing::WithParamInterface<ExpiryCase> {};

TEST_P(BubbleExpiry, LeavesTheRestInOrder) {
    const std::vector<int> &ages = GetParam().ages;
    for (size_t i = 0; i < ages.size(); i++) spawn(int(i) * 20, 100, 0)->age = ages[i];

    std::vector<int> kept_x, kept_ages;
    for (size_t i = 0; i < ages.size(); i++)
        if (ages[i] != 449) {
            kept_x.push_back(int(i) * 20);
            kept_ages.push_back(ages[i] + 1);
        }

    bubbles_update(&round);
    std::vector<int> left_x, left_ages;
    for (int i = 0; i < round.bubble_count; i++) {
        left_x.push_back(round.bubbles[i].pose.x);
        left_ages.push_back(round.bubbles[i].age);
    }
    EXPECT_EQ(left_x, kept_x);
    EXPECT_EQ(left_ages, kept_ages); // every one updated, none skipped after a removal
    const Bubble zero = {};
    for (int i = round.bubble_count; i < int(ages.size()); i++)
        EXPECT_EQ(std::memcmp(&round.bubbles[i], &zero, sizeof zero), 0) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P(Lists, BubbleExpiry,
                         testing::Values(ExpiryCase{"PairAtTheHead", {449, 449, 10, 5}},
                                         ExpiryCase{"PairInTheMiddle", {10, 449, 449, 5}},
                                         ExpiryCase{"PairAtTheTail", {10, 5, 449, 449}},
                                         ExpiryCase{"EveryOne", {449, 449}}),
                         [](const testing::TestParamInfo<ExpiryCase> &info) {
                             return std::string(info.param.name);
                         });

// The look is cut from its files, mirrors included; a new bubble starts at the grow
// strip's first frame and draws centred on its place.
TEST_F(Bubbles, TheLookDrawsANewBubbleCentred) {
    EXPECT_EQ(getpixel(look->animations[0]->sheet, 20, 5), frame_colour(0, 1));
    EXPECT_EQ(getpixel(look->animations[1]->mirrored_sheet, 40, 5), frame_colour(1, 2));
    Bubble *b = spawn(50, 60, 1);
    BITMAP *dest = create_bitmap(320, 200);
    clear_bitmap(dest);
    sprite_draw(look, &b->pose, dest);
    EXPECT_EQ(getpixel(dest, 42, 52), frame_colour(0, 0));
    EXPECT_EQ(getpixel(dest, 57, 67), frame_colour(0, 0));
    EXPECT_EQ(getpixel(dest, 58, 60), 0);
    EXPECT_EQ(getpixel(dest, 41, 60), 0);
    destroy_bitmap(dest);
}

} // namespace

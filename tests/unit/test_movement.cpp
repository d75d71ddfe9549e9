// test_movement.cpp -- the players' ticks: input delay, walking, blowing, jumping, falling
#include <gtest/gtest.h>

#include <vector>

#include "game/movement.h"
#include "round_fixture.h"

class Movement : public RoundFixture {};

enum { FLOOR_Y = 191 }; // feet on the bottom row of the box level

TEST_F(Movement, HeldKeyActsOnTheEleventhTickAndPlayerTwoTurnsFirst) {
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 2, true);
    key[KEY_RIGHT] = 1; // player one, facing right
    key[KEY_D] = 1;     // player two, facing left
    std::vector<int> x0, x1, flipped1;
    for (int t = 1; t <= 12; t++) {
        step();
        x0.push_back(sprite(0)->x);
        x1.push_back(sprite(1)->x);
        flipped1.push_back(sprite(1)->flipped);
        if (t == 1) {
            EXPECT_EQ(round.players[0].pending, ACTION_RIGHT);
        }
        if (t == 10) {
            EXPECT_EQ(round.players[0].delay, 1);
        }
    }
    EXPECT_EQ(x0, (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 101, 102}));
    EXPECT_EQ(x1, (std::vector<int>{180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 181}));
    EXPECT_EQ(flipped1[9], -1);
    EXPECT_EQ(flipped1[10], 0);
    EXPECT_EQ(round.players[0].delay, 0);
    EXPECT_EQ(round.players[0].pending, ACTION_NONE);
}

// Keys asked for while the delay runs are not added up: the last of walk, blow, jump
// wins, and the released action acts once on the eleventh tick even with no key held.
struct DelayedAction {
    const char *name;
    std::vector<int> keys;
    int held_ticks; // keys are released after this tick
    int jumps, bubbles, laughs;
};
static void PrintTo(const DelayedAction &c, std::ostream *os) {
    *os << c.name;
}
static const DelayedAction delayed_actions[] = {
    {"right_and_up_give_a_jump", {KEY_RIGHT, KEY_UP}, 5, 1, 0, 0},
    {"right_and_blow_give_a_bubble", {KEY_RIGHT, KEY_RSHIFT}, 5, 0, 1, 0},
    {"blow_and_jump_give_a_jump", {KEY_RSHIFT, KEY_UP}, 5, 1, 0, 0},
    {"down_released_blows", {KEY_DOWN}, 5, 0, 1, 0},
    {"down_still_held_laughs", {KEY_DOWN}, 11, 0, 0, 1},
};

class MovementDelayed : public RoundFixture, public ::testing::WithParamInterface<DelayedAction> {};

TEST_P(MovementDelayed, OnlyTheLastRequestIsDelivered) {
    const DelayedAction &c = GetParam();
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 1, true);
    for (int t = 1; t <= 11; t++) {
        for (int k : c.keys) key[k] = t <= c.held_ticks;
        step();
        if (t == 10) {
            EXPECT_EQ(round.players[0].jump, 0);
            EXPECT_EQ(bubble_count(), 0);
        }
    }
    EXPECT_EQ(sprite(0)->x, 100) << "no step";
    EXPECT_EQ(round.players[0].jump != 0, c.jumps == 1);
    EXPECT_EQ(bubble_count(), c.bubbles);
    EXPECT_EQ(times_played(laugh_samples[0]), c.laughs);
    step(); // delivered once only
    EXPECT_EQ(bubble_count(), c.bubbles);
    EXPECT_EQ(sprite(0)->x, 100);
}
INSTANTIATE_TEST_SUITE_P(Cases, MovementDelayed, ::testing::ValuesIn(delayed_actions),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Movement, LeftAndRightTogetherOnlyLeftActs) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_LEFT] = key[KEY_RIGHT] = 1;
    step(); // facing right: only turns
    EXPECT_EQ(sprite(0)->x, 100);
    EXPECT_EQ(sprite(0)->flipped, -1);
    EXPECT_EQ(round.players[0].facing, DIR_RIGHT);
    steps(2);
    EXPECT_EQ(sprite(0)->x, 98);
    EXPECT_EQ(round.players[0].facing, DIR_LEFT);
}

TEST_F(Movement, TurningKeepsFacingUntilTheFirstRealStep) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_LEFT] = 1;
    step();
    key[KEY_LEFT] = 0;
    EXPECT_EQ(sprite(0)->flipped, -1);
    EXPECT_EQ(round.players[0].facing, DIR_RIGHT);
    key[KEY_RSHIFT] = 1;
    step();
    key[KEY_RSHIFT] = 0;
    ASSERT_EQ(bubble_count(), 1);
    EXPECT_EQ(newest_bubble()->direction, DIR_RIGHT) << "the bubble still goes right";
    EXPECT_EQ(newest_bubble()->pose.x, 102) << "blown at x, then one update of 2 pixels";
    EXPECT_EQ(newest_bubble()->pose.y, FLOOR_Y - 10);
    key[KEY_LEFT] = 1;
    step();
    EXPECT_EQ(sprite(0)->x, 99);
    EXPECT_EQ(round.players[0].facing, DIR_LEFT);
}

// Holding the blow key: a bubble on the first tick, then one each time the 9-tick blow strip
// has handed back; a jump switches the strip away, so the next bubble comes at once.
struct BlowCase {
    const char *name;
    int jump_tick; // 0: the jump key never pressed
    std::vector<int> bubble_ticks;
};
static void PrintTo(const BlowCase &c, std::ostream *os) {
    *os << c.name;
}
static const BlowCase blow_cases[] = {
    {"every_nine_ticks", 0, {1, 10, 19, 28}},
    {"jump_cancels_the_blow_strip", 3, {1, 4, 13, 22}},
};

class MovementBlow : public RoundFixture, public ::testing::WithParamInterface<BlowCase> {};

TEST_P(MovementBlow, BubblesComeWhenTheBlowStripIsOff) {
    const BlowCase &c = GetParam();
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_RSHIFT] = 1;
    std::vector<int> spawned;
    for (int t = 1; t <= 30; t++) {
        key[KEY_UP] = t == c.jump_tick;
        int before = bubble_count();
        step();
        if (bubble_count() > before) spawned.push_back(t);
    }
    EXPECT_EQ(spawned, c.bubble_ticks);
}
INSTANTIATE_TEST_SUITE_P(Cases, MovementBlow, ::testing::ValuesIn(blow_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Movement, LaughPannedByXAndBlowsNoBubble) {
    play_from(fixture_box_level(), 60, FLOOR_Y, 210, FLOOR_Y);
    key[KEY_DOWN] = 1;
    key[KEY_S] = 1;
    key[KEY_LCONTROL] = 1; // the laugh wins over the blow: still a laugh
    step();
    ASSERT_EQ(sound_log.played.size(), 2u);
    const PlayedSound expected[2] = {{laugh_samples[0], 255, 60, 1000, 0},
                                     {laugh_samples[1], 255, 210, 1000, 0}};
    for (int i = 0; i < 2; i++) {
        const PlayedSound &p = sound_log.played[i];
        EXPECT_EQ(p.sample, expected[i].sample);
        EXPECT_EQ(p.volume, 255);
        EXPECT_EQ(p.pan, expected[i].pan);
        EXPECT_EQ(p.frequency, 1000);
        EXPECT_EQ(p.loop, 0);
        EXPECT_EQ(sprite(i)->current, SLOT_BLOW);
    }
    EXPECT_EQ(bubble_count(), 0);
    steps(7); // the blow strip still plays: no second laugh
    EXPECT_EQ(sound_log.played.size(), 2u);
}

// Walking into a solid cell, or against the grid's outside: x stops, facing follows
// the key, and the walk strip keeps playing.
struct WallCase {
    const char *name;
    bool side_walls;
    int x, key, dir;
    int stop_x;
};
static void PrintTo(const WallCase &c, std::ostream *os) {
    *os << c.name;
}
static const WallCase wall_cases[] = {
    {"left_wall", true, 24, KEY_LEFT, DIR_LEFT, 22},
    {"right_wall", true, 240, KEY_RIGHT, DIR_RIGHT, 242},
    {"left_outside_the_grid", false, 10, KEY_LEFT, DIR_LEFT, 7},
    {"right_outside_the_grid", false, 247, KEY_RIGHT, DIR_RIGHT, 250},
};

class MovementWall : public RoundFixture, public ::testing::WithParamInterface<WallCase> {};

TEST_P(MovementWall, StopsAtTheWall) {
    const WallCase &c = GetParam();
    Level *level = c.side_walls ? fixture_box_level() : fixture_level({});
    fixture_set_solid(level, 24, 0, 31);
    play_from(level, c.x, FLOOR_Y);
    sprite(0)->flipped = c.dir == DIR_LEFT ? -1 : 0;
    round.players[0].facing = c.dir == DIR_LEFT ? DIR_RIGHT : DIR_LEFT;
    key[c.key] = 1;
    steps(10);
    EXPECT_EQ(sprite(0)->x, c.stop_x);
    EXPECT_EQ(sprite(0)->y, FLOOR_Y);
    EXPECT_EQ(round.players[0].facing, c.dir);
    EXPECT_EQ(sprite(0)->current, SLOT_WALK);
}
INSTANTIATE_TEST_SUITE_P(Cases, MovementWall, ::testing::ValuesIn(wall_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Rising 4 x 7, 2 x 8, 1 x 4; descending 1 x 5, 2 x 8, 4 x 6; landing on the 39th.
static std::vector<int> jump_profile(int y0) {
    std::vector<int> ys;
    int y = y0;
    const int rise[][2] = {{7, 4}, {8, 2}, {4, 1}}, fall[][2] = {{5, 1}, {8, 2}, {6, 4}};
    for (auto &band : rise)
        for (int i = 0; i < band[0]; i++) ys.push_back(y -= band[1]);
    for (auto &band : fall)
        for (int i = 0; i < band[0]; i++) ys.push_back(y += band[1]);
    ys.push_back(y0);
    return ys;
}

TEST_F(Movement, FullJumpProfileAndTheNextJumpOnTheFortiethTick) {
    play_from(fixture_box_level(), 100, FLOOR_Y);
    key[KEY_UP] = 1;
    std::vector<int> ys;
    for (int t = 1; t <= 39; t++) {
        step();
        ys.push_back(sprite(0)->y);
        if (t == 1) {
            EXPECT_EQ(sprite(0)->current, SLOT_JUMP);
        }
        if (t == 18) {
            EXPECT_EQ(sprite(0)->current, SLOT_JUMP);
        }
        if (t == 19) {
            EXPECT_EQ(sprite(0)->current, SLOT_WALK) << "from the top on";
        }
    }
    EXPECT_EQ(ys, jump_profile(FLOOR_Y));
    EXPECT_EQ(ys[18], FLOOR_Y - 48);
    EXPECT_EQ(ys[37], FLOOR_Y - 3);
    EXPECT_EQ(round.players[0].jump, 0);
    EXPECT_EQ(round.players[0].falling, 0);
    step();
    EXPECT_EQ(sprite(0)->y, FLOOR_Y - 4);
    EXPECT_EQ(round.players[0].jump, 2);
}

TEST_F(Movement, JumpOverAGapTurnsIntoAFall) {
    Level *level = fixture_box_level();
    fixture_set_solid(level, 15, 1, 8); // a ledge, its top at y 119
    play_from(level, 70, 119);
    key[KEY_RIGHT] = 1;
    key[KEY_UP] = 1;
    steps(1);
    key[KEY_UP] = 0;
    steps(37);
    EXPECT_EQ(sprite(0)->y, 116);
    steps(1); // the 39th tick looks 4 pixels ahead, finds nothing and stays put
    EXPECT_EQ(sprite(0)->y, 116);
    EXPECT_EQ(round.players[0].falling, -1);
    EXPECT_EQ(round.players[0].jump, 0);
    key[KEY_RIGHT] = 0;
    for (int y = 117; y <= FLOOR_Y; y++) {
        step();
        ASSERT_EQ(sprite(0)->y, y);
    }
    step();
    EXPECT_EQ(sprite(0)->y, FLOOR_Y);
    EXPECT_EQ(round.players[0].falling, 0);
}

// A descent meeting a solid row lands with the feet on 8 x row - 1, whatever the step
// size; rising passes through the same rows untested.
struct LandingCase {
    const char *name;
    int start_y, solid_row;
    int tick, y;
};
static void PrintTo(const LandingCase &c, std::ostream *os) {
    *os << c.name;
}
static const LandingCase landing_cases[] = {
    {"one_pixel_step", 191, 18, 20, 143},
    {"two_pixel_step", 191, 19, 26, 151},
    {"four_pixel_step", 191, 21, 33, 167},
    {"feet_inside_the_row_at_the_top", 188, 17, 20, 135},
};

class MovementLanding : public RoundFixture, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(MovementLanding, LandsOnTopOfTheRow) {
    const LandingCase &c = GetParam();
    Level *level = fixture_box_level();
    fixture_set_solid(level, c.solid_row, 10, 16);
    fixture_set_solid(level, (c.start_y + 1) / 8, 10, 16); // what it stands on
    play_from(level, 100, c.start_y);
    key[KEY_UP] = 1;
    steps(1);
    key[KEY_UP] = 0;
    steps(c.tick - 2);
    EXPECT_NE(round.players[0].jump, 0);
    steps(1);
    EXPECT_EQ(sprite(0)->y, c.y);
    EXPECT_EQ(round.players[0].jump, 0);
    EXPECT_EQ(round.players[0].falling, 0);
    steps(5);
    EXPECT_EQ(sprite(0)->y, c.y) << "stands there";
}
INSTANTIATE_TEST_SUITE_P(Cases, MovementLanding, ::testing::ValuesIn(landing_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Off a ledge: the open cell under the anchor starts a fall, but a solid cell under
// either foot column (x - 14, x + 2) holds the character up.
struct LedgeCase {
    const char *name;
    int c0, c1, x, key, flipped;
    int fall_x; // x on the first tick that moves down
};
static void PrintTo(const LedgeCase &c, std::ostream *os) {
    *os << c.name;
}
static const LedgeCase ledge_cases[] = {
    {"off_the_right_end", 1, 8, 70, KEY_RIGHT, 0, 86},
    {"off_the_left_end", 20, 28, 170, KEY_LEFT, -1, 157},
};

class MovementLedge : public RoundFixture, public ::testing::WithParamInterface<LedgeCase> {};

TEST_P(MovementLedge, FallsOnceBothFeetAreClear) {
    const LedgeCase &c = GetParam();
    Level *level = fixture_box_level();
    fixture_set_solid(level, 15, c.c0, c.c1);
    play_from(level, c.x, 119);
    sprite(0)->flipped = c.flipped;
    key[c.key] = 1;
    int fell_at = -1;
    for (int t = 0; t < 30 && fell_at < 0; t++) {
        step();
        if (sprite(0)->y != 119) fell_at = sprite(0)->x;
    }
    EXPECT_EQ(fell_at, c.fall_x);
    EXPECT_EQ(sprite(0)->y, 120);
}
INSTANTIATE_TEST_SUITE_P(Cases, MovementLedge, ::testing::ValuesIn(ledge_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Outside the grid: solid left, right and below, open above; never read from memory.
struct OutsideCase {
    int column, row;
    bool solid;
};
TEST_F(Movement, CellsOutsideTheGrid) {
    Level *level = fixture_level({});
    level->tiles[0] = TILE_SOLID;            // (0, 0)
    level->tiles[24 * 32 + 31] = TILE_SOLID; // (31, 24)
    const OutsideCase cases[] = {
        {-1, 5, true},  {32, 5, true},   {5, 25, true},  {5, 200, true},
        {5, -1, false}, {5, -50, false}, {-1, -1, true}, {32, -1, true},
        {0, 0, true},   {31, 24, true},  {1, 0, false},  {30, 24, false},
    };
    for (const OutsideCase &c : cases)
        EXPECT_EQ(level_solid_at(level, c.column, c.row), c.solid) << c.column << "," << c.row;
    level_free(level);
}

TEST_F(Movement, JumpsAboveTheTopRowAndComesBack) {
    Level *level = fixture_box_level();
    fixture_set_solid(level, 5, 1, 30);
    play_from(level, 100, 39);
    key[KEY_UP] = 1;
    steps(1);
    key[KEY_UP] = 0;
    steps(18);
    EXPECT_EQ(sprite(0)->y, -9);
    steps(20);
    EXPECT_EQ(sprite(0)->y, 39);
    EXPECT_EQ(round.players[0].jump, 0);
}

// A jump held through a fall starts nothing: the fall goes on a pixel a tick in the walk
// strip, and the held key makes its jump only on the tick after the feet are down.
TEST_F(Movement, JumpAskedForWhileFallingDoesNothing) {
    play_from(fixture_box_level(), 100, 150);
    steps(1);
    ASSERT_EQ(round.players[0].falling, -1);
    key[KEY_UP] = 1;
    for (int y = 152; y <= FLOOR_Y; y++) {
        step();
        ASSERT_EQ(sprite(0)->y, y);
        ASSERT_EQ(round.players[0].jump, 0) << "at y " << y;
        ASSERT_EQ(sprite(0)->current, SLOT_WALK) << "at y " << y;
    }
    steps(1); // the feet find the floor
    EXPECT_EQ(round.players[0].falling, 0);
    EXPECT_EQ(round.players[0].jump, 0);
    EXPECT_EQ(sprite(0)->y, FLOOR_Y);
    steps(1);
    EXPECT_EQ(sprite(0)->current, SLOT_JUMP);
    EXPECT_EQ(sprite(0)->y, FLOOR_Y - 4);
}

TEST_F(Movement, FallsOntoTheBottomEdgeWhenTheFloorIsOpen) {
    play_from(fixture_level({}), 100, 150);
    steps(60);
    EXPECT_EQ(sprite(0)->y, 199);
    EXPECT_EQ(round.players[0].falling, 0);
}

// The feet are probed at x - 14 and x + 2 only: not at the right edge x + 5, and not
// between the two; rows round toward zero, so y a little above the field reads row 0.
struct FeetCase {
    int solid_column, solid_row;
    int x, y, dy;
    bool found;
};
TEST_F(Movement, ProbeFeetColumnsAndRows) {
    const FeetCase cases[] = {
        {10, 13, 100, 103, 1, true},  // x - 14 = 86, column 10
        {12, 13, 100, 103, 1, true},  // x + 2 = 102, column 12
        {13, 13, 100, 103, 1, false}, // x + 5 = 105 is not probed
        {11, 13, 100, 103, 1, false}, // nor the column between
        {12, 13, 100, 100, 1, false}, // row 12 under the feet
        {12, 13, 100, 100, 4, true},  // a look-ahead of 4 reaches row 13
        {12, 0, 100, -3, 1, true},    // (-3 + 1) / 8 is row 0
        {12, 0, 100, -9, 1, false},   // row -1 is open sky
    };
    for (const FeetCase &c : cases) {
        Level *level = fixture_level({});
        fixture_set_solid(level, c.solid_row, c.solid_column, c.solid_column);
        *sprite(0) = Pose{c.x, c.y, 0, 0, 0, 0, 0};
        EXPECT_EQ(probe_feet(level, sprite(0), c.dy), c.found)
            << "solid " << c.solid_column << "," << c.solid_row << " at y " << c.y;
        level_free(level);
    }
}

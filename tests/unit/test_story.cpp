// test_story.cpp -- the starfield and the intro story, driven tick by tick
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "round_fixture.h"
#include "screens/starfield.h"
#include "screens/story.h"
#include "shell/hooks.h"
#include "shell/ending.h"
#include "test_support.h"

namespace {

enum { STAR_DOT = 0x00ffcc, STAR_DASH = 0x110099, YELLOW = 0xffff00, BLACK = 0 };

// Runs the story screen while another thread adds a tick every 200 microseconds, as
// the timer would, only faster.
// --- the starfield --------------------------------------------------------------------

bool same_pixels(BITMAP *a, BITMAP *b) {
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++)
            if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
}

// Fifty 2x2 dots, then fifty 2-pixel dashes, each from a column and then a row drawn
// from the generator, drawn here pixel by pixel over whatever the bitmap held.
TEST(Starfield, DrawsFiftyDotsThenFiftyDashesFromTheGenerator) {
    BITMAP *drawn = create_bitmap(LOGICAL_W, LOGICAL_H);
    BITMAP *expected = create_bitmap(LOGICAL_W, LOGICAL_H);
    clear_to_color(drawn, makecol(40, 40, 40));
    clear_to_color(expected, makecol(40, 40, 40));
    srand(1234);
    draw_starfield(drawn);
    srand(1234);
    for (int i = 0; i < 100; i++) {
        int a = rand() % 40;
        int b = rand() % 25;
        int x = 8 * a + 2, y = 8 * b + 2;
        putpixel(expected, x, y, i < 50 ? makecol(0, 255, 204) : makecol(17, 0, 153));
        putpixel(expected, x + 1, y, i < 50 ? makecol(0, 255, 204) : makecol(17, 0, 153));
        if (i < 50) {
            putpixel(expected, x, y + 1, makecol(0, 255, 204));
            putpixel(expected, x + 1, y + 1, makecol(0, 255, 204));
        }
    }
    EXPECT_TRUE(same_pixels(drawn, expected));
    destroy_bitmap(drawn);
    destroy_bitmap(expected);
}

// Over many skies: every mark keeps two pixels off its cell's left and top edges, the
// dashes lie on the cell's third row, and two calls in a row give different skies.
TEST(Starfield, MarksSitAtTwoModEightAndSkiesDiffer) {
    BITMAP *sky = create_bitmap(LOGICAL_W, LOGICAL_H);
    BITMAP *previous = create_bitmap(LOGICAL_W, LOGICAL_H);
    clear_bitmap(previous);
    srand(99);
    for (int round = 0; round < 20; round++) {
        clear_bitmap(sky);
        draw_starfield(sky);
        int marked = 0;
        for (int y = 0; y < LOGICAL_H; y++) {
            for (int x = 0; x < LOGICAL_W; x++) {
                int c = rgb_at(sky, x, y);
                if (c == BLACK) continue;
                marked++;
                ASSERT_TRUE(c == STAR_DOT || c == STAR_DASH) << x << "," << y;
                ASSERT_TRUE(x % 8 == 2 || x % 8 == 3) << x << "," << y;
                ASSERT_TRUE(y % 8 == 2 || (y % 8 == 3 && c == STAR_DOT)) << x << "," << y;
            }
        }
        EXPECT_GT(marked, 0);
        EXPECT_LE(marked, 50 * 4 + 50 * 2);
        EXPECT_FALSE(same_pixels(sky, previous)) << "sky " << round << " repeats the last";
        blit(sky, previous, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
    }
    destroy_bitmap(sky);
    destroy_bitmap(previous);
}

// --- the story screen -------------------------------------------------------------------

class StoryTest : public ::testing::Test {
  protected:
    FakeScreen fake{LOGICAL_W, LOGICAL_H};
    BITMAP *frame = nullptr;
    BITMAP *backdrop = nullptr;

    void SetUp() override {
        display_configure(LOGICAL_W, LOGICAL_H, FLAG_WINDOW, LOGICAL_W, LOGICAL_H);
        tick_counter.store(0);
        game_font = fixture_font();
        fixture_characters_make();
        // The bubble strip's second frame in red, so the frame shown can be read.
        for (Player &p : players)
            rectfill(p.sprite->animations[SLOT_IN_BUBBLE]->sheet, 48, 0, 95, 41,
                     makecol(255, 0, 0));
        frame = create_bitmap(LOGICAL_W, LOGICAL_H);
        backdrop = create_bitmap(LOGICAL_W, LOGICAL_H);
    }

    void TearDown() override {
        destroy_bitmap(frame);
        destroy_bitmap(backdrop);
        fixture_characters_release();
        destroy_font(game_font);
        game_font = nullptr;
        tick_counter.store(0);
    }

    // The colour in the middle of each character's bubble: x 104 and 216, anchors at
    // y 100 with the hot spot 28 rows down a 42-row frame.
    int bubble(int player) { return rgb_at(frame, player == 0 ? 104 : 216, 100 - 28 + 21); }
};

TEST_F(StoryTest, BackdropHoldsTheFourLinesOnBlackCellsOverTheStars) {
    struct Line {
        int x, y;
        const char *text;
    };
    const Line lines[] = {
        {40, 0, "NOW, IT IS THE BEGINNING OF A"},
        {40, 16, "FANTASTIC STORY!! LET'S MAKE A"},
        {32, 32, "JOURNEY TO THE CAVE OF MONSTERS!"},
        {104, 48, "! GOOD  LUCK !"},
    };
    int stars = 0;
    for (unsigned seed = 1; seed <= 10; seed++) {
        srand(seed);
        story_setup(backdrop);
        for (const Line &l : lines) {
            int n = static_cast<int>(std::string(l.text).size());
            ASSERT_EQ(text_at(backdrop, l.x, l.y, YELLOW, n), l.text);
            for (int x = l.x; x < l.x + n * GLYPH; x++)
                for (int y = l.y + 2; y < l.y + GLYPH; y++)
                    ASSERT_EQ(rgb_at(backdrop, x, y), BLACK) << l.text << " at " << x << "," << y;
        }
        for (int y = 64; y < LOGICAL_H; y++)
            for (int x = 0; x < LOGICAL_W; x++) stars += rgb_at(backdrop, x, y) != BLACK;
    }
    EXPECT_GT(stars, 0);
}

// The story's screen driven tick by tick, as the loop drives it.
int story_run_ticks(int ticks, const TickCommands &c = {}) {
    int changed = 0;
    for (int i = 0; i < ticks && !story_screen.done(); i++) changed += story_screen.tick(c);
    return changed;
}

// Both characters float in bubbles at their places, on opposite frames, also after a
// one-player game; every tick of the story is a step of both.
TEST_F(StoryTest, BubblesAlternateOutOfStepOneStepATick) {
    pose_set_slot(&story_poses[0], SLOT_WALK);
    pose_set_slot(&story_poses[1], SLOT_JUMP);
    story_poses[1].visible = 0;
    story_setup(backdrop);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(story_poses[i].current, SLOT_IN_BUBBLE);
        EXPECT_EQ(story_poses[i].x, i == 0 ? 104 : 216);
        EXPECT_EQ(story_poses[i].y, 100);
        EXPECT_NE(story_poses[i].visible, 0);
    }
    story_compose(frame, backdrop);
    EXPECT_EQ(bubble(0), GREEN);
    EXPECT_EQ(bubble(1), 0xff0000);
    EXPECT_EQ(text_at(frame, 104, 48, YELLOW, 14), "! GOOD  LUCK !");

    struct Pass {
        int ticks, first, second;
    };
    // 15 ticks a frame: 14 ticks leave the frames, one more flips both.
    const Pass passes[] = {{14, GREEN, 0xff0000}, {1, 0xff0000, CYAN}, {15, GREEN, 0xff0000}};
    story_screen.enter();
    int steps = 0;
    for (const Pass &p : passes) {
        EXPECT_EQ(story_run_ticks(p.ticks), p.ticks) << "every step changes the picture";
        steps += p.ticks;
        story_screen.draw(frame);
        EXPECT_EQ(bubble(0), p.first) << "after " << steps;
        EXPECT_EQ(bubble(1), p.second) << "after " << steps;
    }
    story_screen.leave();
}

// The whole screen: its 330 steps, then a second of black (60 ticks), then it is done;
// the characters float where the story put them, their bubbles as far on as the steps.
// The frame after the 330th step shows that step; the next tick turns it black, and the
// black second follows that tick.
TEST_F(StoryTest, ScreenRunsItsStepsThenASecondOfBlack) {
    story_screen.enter();
    EXPECT_EQ(story_run_ticks(STORY_STEPS - 1), STORY_STEPS - 1);
    story_screen.draw(frame);
    EXPECT_NE(bubble(0), BLACK);
    EXPECT_EQ(story_run_ticks(1), 1);
    story_screen.draw(frame);
    EXPECT_EQ(text_at(frame, 104, 48, YELLOW, 14), "! GOOD  LUCK !") << "the last step is shown";
    // 15 ticks a frame over two frames; player two started on the second.
    EXPECT_EQ(story_poses[0].tick, STORY_STEPS % 15);
    EXPECT_EQ(story_poses[0].frame, STORY_STEPS / 15 % 2);
    EXPECT_EQ(story_poses[1].frame, (STORY_STEPS / 15 + 1) % 2);
    EXPECT_EQ(bubble(0), story_poses[0].frame ? 0xff0000 : GREEN);
    EXPECT_EQ(story_run_ticks(1), 1) << "the first tick of black takes the picture away";
    story_screen.draw(frame);
    EXPECT_EQ(rgb_at(frame, 0, 0), BLACK);
    EXPECT_EQ(bubble(0), BLACK);
    EXPECT_EQ(story_run_ticks(STORY_BLACK_TICKS - 1), 0) << "the black second stands still";
    EXPECT_EQ(story_screen.done(), 0);
    story_run_ticks(1);
    EXPECT_EQ(story_screen.done(), STORY_OVER);
    story_screen.leave();
    EXPECT_EQ(story_poses[0].current, SLOT_IN_BUBBLE);
    EXPECT_EQ(story_poses[1].x, 216);
}

// Ticks pending together with the 330th (a slow frame) are all steps, as the story's
// loop takes every pending tick before it looks at the count; their frame is shown.
TEST_F(StoryTest, TicksPendingWithTheLastStepAreStepsToo) {
    story_screen.enter();
    story_run_ticks(STORY_STEPS - 2);
    tick_counter = 4; // steps 329 to 332 in one pass
    int changed = 0;
    while (tick_take()) changed += story_screen.tick({});
    EXPECT_EQ(changed, 4);
    EXPECT_EQ(story_poses[0].tick, (STORY_STEPS + 2) % 15) << "332 steps";
    story_screen.draw(frame);
    EXPECT_NE(bubble(0), BLACK);
    EXPECT_EQ(story_run_ticks(STORY_BLACK_TICKS + 1), 1) << "then the black second";
    EXPECT_EQ(story_screen.done(), STORY_OVER);
    story_screen.leave();
}

// Esc or a skipping key (Enter, Space, a player's blow key: MENU_SKIP) ends the steps
// at once; the second of black still follows. Any other key goes unheeded.
struct SkipCase {
    const char *name;
    unsigned pressed, menu;
    bool skips;
};
const SkipCase skip_cases[] = {
    {"esc", COMMAND_LEAVE, 0, true},
    {"skip_key", 0, MENU_GO_ON | MENU_SKIP, true},
    {"any_other_key", 0, MENU_GO_ON, false},
    {"digit", 0, MENU_GO_ON | MENU_ONE, false},
    {"pause", COMMAND_PAUSE, MENU_GO_ON, false},
};
enum { SKIP_PRESS_TICK = 60 };

void PrintTo(const SkipCase &c, std::ostream *os) {
    *os << c.name;
}

class StorySkip : public StoryTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(StorySkip, SkippingKeysEndTheStoryEarly) {
    const SkipCase &c = GetParam();
    TickCommands press = {};
    press.pressed = press.held = c.pressed;
    press.menu = c.menu;
    story_screen.enter();
    story_run_ticks(SKIP_PRESS_TICK - 1);
    story_screen.tick(press);
    story_screen.draw(frame);
    EXPECT_EQ(bubble(0) == BLACK, c.skips);
    // The steps still to come after the press and, when they were not skipped, the
    // tick that turns the last one black: each changes the picture.
    int steps_left = 0;
    for (int i = 0; i < 1000 && !story_screen.done(); i++) steps_left += story_screen.tick({});
    EXPECT_EQ(story_screen.done(), STORY_OVER);
    EXPECT_EQ(steps_left, c.skips ? 0 : STORY_STEPS - SKIP_PRESS_TICK + 1);
    story_screen.leave();
}
INSTANTIATE_TEST_SUITE_P(Keys, StorySkip, testing::ValuesIn(skip_cases),
                         [](const testing::TestParamInfo<SkipCase> &i) { return i.param.name; });

} // namespace

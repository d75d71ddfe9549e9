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
#include "shell/pace.h"
#include "test_support.h"

namespace {

enum { STAR_DOT = 0x00ffcc, STAR_DASH = 0x110099, YELLOW = 0xffff00, BLACK = 0 };

// Runs the story screen while another thread adds a tick every 200 microseconds, as
// the timer would, only faster.
void story_with_fast_ticks() {
    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!done.load()) {
            tick_counter.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    story_screen();
    done.store(true);
    timer.join();
}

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

// Both characters float in bubbles at their places, on opposite frames, also after a
// one-player game; then every pending tick is stepped before the next frame.
TEST_F(StoryTest, BubblesAlternateOutOfStepAndPendingTicksAreAllTaken) {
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
        int pending, steps_before, steps_after, first, second;
    };
    // 15 ticks a frame: 14 pending leave the frames, one more flips both; a slow
    // pass of 20 near the end runs past 330.
    const Pass passes[] = {
        {0, 0, 0, GREEN, 0xff0000},
        {14, 0, 14, GREEN, 0xff0000},
        {1, 14, 15, 0xff0000, CYAN},
        {20, 320, 340, GREEN, 0xff0000},
    };
    for (const Pass &p : passes) {
        tick_counter.store(p.pending);
        EXPECT_EQ(story_take_ticks(p.steps_before), p.steps_after);
        EXPECT_EQ(tick_counter.load(), 0);
        story_compose(frame, backdrop);
        EXPECT_EQ(bubble(0), p.first) << "after " << p.steps_after;
        EXPECT_EQ(bubble(1), p.second) << "after " << p.steps_after;
    }
}

// The whole screen against a fast stand-in for the timer thread: it runs at least its
// 330 steps, leaves the screen black and the characters floating where the story put
// them, their bubbles as far on as the steps taken. Each step reads the pads once, so
// the reads tell how many steps ran.
int story_pad_reads = 0;
int count_pad_read() {
    story_pad_reads++;
    return 0;
}

TEST_F(StoryTest, ScreenRunsToTheEndWithTicksFromAnotherThread) {
    story_pad_reads = 0;
    hooks.read_pads = count_pad_read;
    clear_to_color(screen, makecol(9, 9, 9));
    story_with_fast_ticks();
    hooks_restore();
    EXPECT_EQ(rgb_at(screen, 0, 0), BLACK);
    EXPECT_EQ(rgb_at(screen, 104, 93), BLACK);
    EXPECT_EQ(story_poses[0].current, SLOT_IN_BUBBLE);
    EXPECT_EQ(story_poses[1].x, 216);

    const int steps = story_pad_reads;
    EXPECT_GE(steps, STORY_STEPS);
    // 15 ticks a frame over two frames; player two started on the second.
    const Pose &one = story_poses[0], &two = story_poses[1];
    EXPECT_EQ(one.tick, steps % 15);
    EXPECT_EQ(one.frame, steps / 15 % 2);
    EXPECT_EQ(two.tick, steps % 15);
    EXPECT_EQ(two.frame, (steps / 15 + 1) % 2);
}

// Esc, Enter or Space from the key buffer, or a player's blow key from the key array
// (Shift and Ctrl never reach the buffer), skip the rest of the story; any other key
// does not, nor a blow key held since before the story until it is pressed again.
KEYBOARD_DRIVER story_idle_keyboard = {};

struct SkipCase {
    const char *name;
    int buffered;     // readkey value put in the buffer at the pressing tick, 0 for none
    int array_key;    // key put down in the key array at that tick, 0 for none
    bool down_before; // that key is already down as the story starts
    bool skips;
};
const SkipCase skip_cases[] = {
    {"esc", KEY_ESC << 8 | 27, 0, false, true},
    {"enter", KEY_ENTER << 8 | 13, 0, false, true},
    {"space", KEY_SPACE << 8 | ' ', 0, false, true},
    {"letter", KEY_A << 8 | 'a', 0, false, false},
    {"digit", KEY_1 << 8 | '1', 0, false, false},
    {"p1_blow", 0, KEY_RSHIFT, false, true},
    {"p2_blow", 0, KEY_LCONTROL, false, true},
    {"p1_jump", 0, KEY_UP, false, false},
    {"blow_held_from_the_credits", 0, KEY_RSHIFT, true, false},
};
enum { SKIP_PRESS_TICK = 60 };
const SkipCase *skip_case = nullptr;
std::atomic<int> skip_ticks{0};
long long skip_clock_ms = 0;

void PrintTo(const SkipCase &c, std::ostream *os) {
    *os << c.name;
}

// Read once a tick by the story (through the game's commands), on the main thread.
int skip_press_at_tick() {
    if (++skip_ticks == SKIP_PRESS_TICK) {
        if (skip_case->buffered) simulate_keypress(skip_case->buffered);
        if (skip_case->array_key) key[skip_case->array_key] = 1;
    }
    return 0;
}

class StorySkip : public StoryTest, public testing::WithParamInterface<SkipCase> {
  protected:
    KEYBOARD_DRIVER *saved_driver = nullptr;
    void SetUp() override {
        StoryTest::SetUp();
        ending_clear();
        saved_driver = keyboard_driver;
        keyboard_driver = &story_idle_keyboard;
        clear_keybuf();
        players[0].key_fire = KEY_RSHIFT;
        players[1].key_fire = KEY_LCONTROL;
        players[0].key_up = KEY_UP;
        skip_case = &GetParam();
        skip_ticks = 0;
        skip_clock_ms = 0;
        if (GetParam().down_before) key[GetParam().array_key] = 1;
        hooks.read_pads = skip_press_at_tick;
        // The second of black on a clock of its own, so the cases do not wait it out.
        hooks.now_ms = [] { return skip_clock_ms; };
        hooks.rest = [](unsigned ms) {
            skip_clock_ms += ms;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
    }
    void TearDown() override {
        hooks_restore();
        if (GetParam().array_key) key[GetParam().array_key] = 0;
        keyboard_driver = saved_driver;
        clear_keybuf();
        StoryTest::TearDown();
    }
};

TEST_P(StorySkip, SkippingKeysEndTheStoryEarly) {
    story_with_fast_ticks();
    if (GetParam().skips) {
        EXPECT_GE(skip_ticks.load(), SKIP_PRESS_TICK);
        // Ticks pending at one pass are all taken; a loaded machine may leave many.
        EXPECT_LT(skip_ticks.load(), STORY_STEPS / 2) << "the story went on";
    } else {
        EXPECT_GE(skip_ticks.load(), STORY_STEPS) << "the story was cut short";
    }
    EXPECT_EQ(rgb_at(screen, 104, 93), BLACK) << "no black screen after the story";
    EXPECT_GE(skip_clock_ms, 1000) << "the second of black was left out";
}
INSTANTIATE_TEST_SUITE_P(Keys, StorySkip, testing::ValuesIn(skip_cases),
                         [](const testing::TestParamInfo<SkipCase> &i) { return i.param.name; });

// A close request in the middle of the story ends it at once, the second of black
// included, whatever ticks are still to come.
int story_rested_ms = 0; // after the request
void story_count_rest(unsigned int ms) {
    if (ending_requested()) story_rested_ms += ms;
}

TEST_F(StoryTest, CloseRequestEndsTheStoryAndItsPause) {
    enum { REQUEST_AT_TICK = 50, TICKS_RESUME_MS = 2000 };
    ending_clear();
    story_rested_ms = 0;
    hooks.rest = story_count_rest;
    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    // Ticks until the request, then none for a while: a story that misses the request
    // would take more of them once they resume, and run to its end.
    std::thread timer([&] {
        auto resume = std::chrono::steady_clock::now();
        while (!done.load()) {
            if (ticks.load() < REQUEST_AT_TICK || std::chrono::steady_clock::now() > resume) {
                tick_counter.fetch_add(1);
                if (ticks.fetch_add(1) + 1 == REQUEST_AT_TICK) {
                    ending_request_close();
                    resume = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(TICKS_RESUME_MS);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    story_screen();
    int taken = ticks.load() - tick_counter.load();
    done.store(true);
    timer.join();
    hooks_restore();
    ending_clear();
    EXPECT_LE(taken, REQUEST_AT_TICK) << "the story ran on after the request";
    // At most the one slice whose rest began as the request came.
    EXPECT_LE(story_rested_ms, 10) << "the second of black was not cut short";
}

// With the frame cap on a test clock (a tick every 1/60 s of rest): one frame per
// step, each showing the bubbles of its own step, and the second of black after them.
struct StoryClock {
    long us = 0;
    int ticks = 0;
    std::vector<int> bubbles; // player one's bubble colour in each new frame
    std::atomic<long> rests{0};
};
StoryClock story_clock;

void story_clock_rest(unsigned int ms) {
    StoryClock &c = story_clock;
    // The second of black clears the mark too, but shows no bubble.
    int bubble = rgb_at(screen, 104, 100 - 28 + 21);
    if (screen_shown_since_mark() && bubble != 0) {
        c.bubbles.push_back(bubble);
        screen_mark_unshown();
    }
    c.us += 1000L * (ms ? ms : 1);
    for (; c.ticks < c.us * 60 / 1000000; c.ticks++) tick_counter.fetch_add(1);
    c.rests.fetch_add(1);
}

TEST_F(StoryTest, CappedStoryDrawsOneFramePerStep) {
    // A story that skips the cap never rests, so this clock would never bring a tick:
    // once no rest has come for this long, the story is asked to end, and says why.
    enum { STALLED_MS = 5000 };
    ending_clear();
    story_clock.us = story_clock.ticks = 0;
    story_clock.bubbles.clear();
    story_clock.rests.store(0);
    screen_mark_unshown();
    hooks.rest = story_clock_rest;
    hooks.now_ms = [] { return (long long)(story_clock.us / 1000); };
    use_settings("[gfx]\nframe_cap = 1\n");
    std::atomic<bool> done{false}, stalled{false};
    std::thread watch([&] {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done.load()) {
            long now = story_clock.rests.load();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >
                       std::chrono::milliseconds(STALLED_MS)) {
                stalled.store(true);
                ending_request_close();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    story_screen();
    done.store(true);
    watch.join();
    hooks_restore();
    use_settings("");
    ending_clear();
    ASSERT_FALSE(stalled.load()) << "the story drew frames without resting between them, "
                                 << story_clock.rests.load() << " rests in all";
    // Frame k follows k steps; the strip turns every 15 ticks, green then red.
    ASSERT_EQ(story_clock.bubbles.size(), (size_t)STORY_STEPS + 1);
    for (int k = 0; k <= STORY_STEPS; k++)
        ASSERT_EQ(story_clock.bubbles[k], k / 15 % 2 ? 0xff0000 : GREEN) << "frame " << k;
    // 331 ticks of frames, the wait for the first, then the second of black.
    EXPECT_NEAR(story_clock.us / 1000, (STORY_STEPS + 2) * 1000 / 60 + 1000, 40);
}

} // namespace

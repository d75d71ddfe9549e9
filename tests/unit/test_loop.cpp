// test_loop.cpp -- the one loop: the flow's table, the close request, mute and full
// screen from every screen, and a picture presented only when it changed
#include <gtest/gtest.h>

#include <vector>

#include "app/flow.h"
#include "app/loop.h"
#include "app/lifetime.h"
#include "display/display.h"
#include "round_fixture.h"
#include "screens/front.h"
#include "screens/lobby.h"
#include "screens/menu.h"
#include "screens/round_screen.h"
#include "screens/story.h"
#include "shell/ending.h"
#include "shell/hooks.h"
#include "test_support.h"

namespace {

// --- the flow's table ---------------------------------------------------------------

TEST(FlowTable, EveryOutcomeLeadsWhereTheGameGoes) {
    struct Case {
        ScreenId from;
        int outcome;
        ScreenId to;
    };
    const Case cases[] = {
        {SCREEN_SPLASH, SPLASH_OVER, SCREEN_TITLE},
        {SCREEN_TITLE, TITLE_GO_ON, SCREEN_CREDITS},
        {SCREEN_TITLE, TITLE_LEAVE, SCREEN_END},
        {SCREEN_CREDITS, CREDITS_BACK, SCREEN_TITLE},
        {SCREEN_CREDITS, 1, SCREEN_STORY},
        {SCREEN_CREDITS, 2, SCREEN_STORY},
        {SCREEN_STORY, STORY_OVER, SCREEN_ROUND},
        {SCREEN_ROUND, ROUND_OVER, SCREEN_TITLE},
        // A game on two machines: the lobby comes after the media, left at once at one
        // keyboard; whatever ends the game otherwise says why, then the title.
        {SCREEN_DOWNLOAD, 0, SCREEN_LOBBY},
        {SCREEN_LOBBY, LOBBY_LOCAL, SCREEN_SPLASH},
        {SCREEN_LOBBY, LOBBY_READY, SCREEN_NET_STORY},
        {SCREEN_LOBBY, LOBBY_GIVE_UP, SCREEN_END},
        {SCREEN_LOBBY, LOBBY_FAILED, SCREEN_NOTICE},
        {SCREEN_NET_STORY, NET_STORY_OVER, SCREEN_ROUND},
        {SCREEN_NET_STORY, NET_STORY_LEFT, SCREEN_TITLE},
        {SCREEN_NET_STORY, NET_STORY_LOST, SCREEN_NOTICE},
        {SCREEN_ROUND, ROUND_STOPPED, SCREEN_NOTICE},
        {SCREEN_NOTICE, NOTICE_OVER, SCREEN_TITLE},
        // The menu, from the title: on to the credits, back, out, two machines (given up
        // back into the menu), and a kept round watched, which comes back to its list.
        {SCREEN_TITLE, TITLE_MENU, SCREEN_MENU},
        {SCREEN_MENU, MENU_TO_CREDITS, SCREEN_CREDITS},
        {SCREEN_MENU, MENU_TO_TITLE, SCREEN_TITLE},
        {SCREEN_MENU, MENU_TO_QUIT, SCREEN_END},
        {SCREEN_MENU, MENU_TO_HOST, SCREEN_LOBBY},
        {SCREEN_MENU, MENU_TO_JOIN, SCREEN_LOBBY},
        {SCREEN_LOBBY, LOBBY_BACK, SCREEN_MENU},
        {SCREEN_MENU, MENU_TO_WATCH, SCREEN_ROUND},
        {SCREEN_ROUND, ROUND_PLAYED_BACK, SCREEN_MENU},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flow_next(c.from, c.outcome).to, c.to) << c.from << " " << c.outcome;
    // The count chosen on the credits is the new game's.
    for (int count : {2, 1}) {
        flow_next(SCREEN_CREDITS, count).on_the_way(count);
        EXPECT_EQ(round_screen_game()->player_count, count);
    }
}

// --- the loop on a clock of its own ---------------------------------------------------

// Every rest moves the test's clock and brings the ticks of the time it rested (a rest
// of 0 ms counts as one); at chosen ticks the player presses a key or the window
// manager asks the game to close. The presents are counted from the mark the test puts
// on the screen at each rest.
struct LoopClock {
    long us = 0;
    int ticks = 0;
    int rests = 0, quick_rests = 0; // all of them, and those of 0 ms
    int presents = 0;
    std::vector<std::pair<int, int>> presses; // tick, scancode
    int close_at = -1;
};
LoopClock loop_clock;
long long loop_clock_base_ms = 0; // the clock's reading before this run, which only goes on

void loop_clock_rest(unsigned int ms) {
    LoopClock &c = loop_clock;
    if (screen_shown_since_mark()) c.presents++;
    screen_mark_unshown();
    c.rests++;
    if (ms == 0) c.quick_rests++;
    c.us += 1000L * (ms ? ms : 1);
    for (; c.ticks < c.us * 60 / 1000000; c.ticks++) {
        tick_counter.fetch_add(1);
        for (auto &p : c.presses)
            if (p.first == c.ticks) commands_key_pressed(p.second, false);
        if (c.ticks == c.close_at) ending_request_close();
    }
    // A loop that never ends is asked to, so the test fails on what it checks.
    if (c.ticks > 100000) ending_request_close();
}

class LoopTest : public ::testing::Test {
  protected:
    BITMAP *saved_screen = nullptr;
    ScratchDir dir;

    void SetUp() override {
        saved_screen = screen;
        ending_clear();
        loop_clock = LoopClock{};
        tick_counter.store(0);
        hooks.rest = loop_clock_rest;
        hooks.now_ms = [] { return loop_clock_base_ms + loop_clock.us / 1000; };
        hooks.set_gfx_mode = fake_set_gfx_mode;
        hooks.desktop_size = [](int *w, int *h) {
            *w = 640, *h = 400;
            return 0;
        };
        hooks.window_manager_answers = [] { return false; };
        display_setup(LOGICAL_W, LOGICAL_H, FLAG_WINDOW, "settings.ini");
        game_font = fixture_font();
        fixture_characters_make();
        sound_reset();
        commands_forget();
        // The pictures of the splash and the title, so each waits for its key.
        dir.write("media/.keep", "");
        BITMAP *picture = create_bitmap(LOGICAL_W, LOGICAL_H);
        clear_to_color(picture, makecol(200, 40, 40));
        for (const char *name : {"media/hastemoot.pcx", "media/title.pcx", "media/pluffet.pcx"})
            save_pcx(name, picture, nullptr);
        destroy_bitmap(picture);
    }
    void TearDown() override {
        fixture_characters_release();
        destroy_font(game_font);
        game_font = nullptr;
        display_release();
        screen = saved_screen;
        fake_gfx_release();
        hooks_restore();
        use_settings("");
        sound_reset();
        commands_forget();
        ending_clear();
        tick_counter.store(0);
    }

    // Runs the loop on one screen until the close request at tick `close_at`, with the
    // key presses given; the clock reads on from where the last run left it.
    void run_screen(ScreenId screen_id, int close_at,
                    std::vector<std::pair<int, int>> presses = {}) {
        loop_clock_base_ms += 1000 + loop_clock.us / 1000;
        loop_clock = LoopClock{};
        loop_clock.presses = presses;
        loop_clock.close_at = close_at;
        tick_counter.store(0);
        ending_clear();
        loop_run(screen_id, screen_id);
    }
};

const ScreenId waiting_screens[] = {SCREEN_SPLASH, SCREEN_TITLE, SCREEN_CREDITS, SCREEN_STORY};

// A close request leaves any screen at the tick it comes, whatever ticks are still to
// come (the story's steps, its black second, a screen that waits for a key).
TEST_F(LoopTest, CloseRequestLeavesEveryScreenAtOnce) {
    for (ScreenId first : waiting_screens) {
        run_screen(first, 30);
        EXPECT_TRUE(ending_requested());
        EXPECT_LE(loop_clock.ticks, 32) << "screen " << first << " ran on after the request";
    }
}

// Mute and full screen are the loop's own: they act the same from every screen, and
// no screen takes their keys for a choice.
TEST_F(LoopTest, MuteAndFullScreenActFromEveryScreen) {
    for (ScreenId first : waiting_screens) {
        bool muted = sound_muted();
        unsigned switches = display_switch_count;
        run_screen(first, 40, {{5, KEY_M}, {10, KEY_F11}});
        EXPECT_NE(sound_muted(), muted) << "screen " << first;
        EXPECT_EQ(display_switch_count, switches + 1) << "screen " << first;
        EXPECT_GE(loop_clock.ticks, 40) << "a command key ended screen " << first;
    }
}

// A screen that waits shows its picture once and rests until the next tick, however
// long it waits; the story, which moves, shows one frame a tick with the frame cap on,
// and without it draws on every pass, as fast as the machine allows.
TEST_F(LoopTest, StillScreensPresentOnceMovingOnesOnEveryTick) {
    run_screen(SCREEN_TITLE, 120);
    EXPECT_EQ(loop_clock.presents, 1);
    EXPECT_EQ(loop_clock.quick_rests, 0);

    use_settings("[gfx]\nframe_cap = 1\n");
    run_screen(SCREEN_STORY, 120);
    EXPECT_NEAR(loop_clock.presents, 120, 2) << "one frame a tick";
    EXPECT_EQ(loop_clock.quick_rests, 0);

    use_settings("");
    run_screen(SCREEN_STORY, 120);
    EXPECT_GT(loop_clock.quick_rests, 100) << "uncapped, the story drew only on ticks";
}

// The flow goes on from screen to screen by the players' choices, each screen entered
// once its predecessor is done: both splash pictures, the title, Esc on the credits
// back to the title, and Esc there ends the game.
TEST_F(LoopTest, FlowGoesFromScreenToScreen) {
    loop_clock.presses = {{2, KEY_SPACE}, {4, KEY_ESC}, {5, KEY_A}, {10, KEY_ESC}, {15, KEY_ESC}};
    loop_run(SCREEN_SPLASH);
    EXPECT_FALSE(ending_requested());
    EXPECT_GE(loop_clock.ticks, 15);
    EXPECT_LE(loop_clock.ticks, 17) << "the title's Esc did not end the game";
}

} // namespace

namespace {

// A game closed during the download has loaded none of its media: the shutdown
// releases what is there and nothing else.
TEST(LoopShutdown, ClosedBeforeTheMediaLoadedReleasesNothingMore) {
    ASSERT_EQ(game_font, nullptr);
    lifetime_release_media();
    EXPECT_EQ(game_font, nullptr);
}

} // namespace

// test_netplay_round.cpp -- the story and the round on two machines as this machine
// plays them, with the other machine played by the test over a real loopback link: the
// story that cannot be skipped, Esc, the round that goes apart, the other that leaves
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/palette.h"
#include "game/record.h"
#include "round_fixture.h"
#include "screens/lobby.h"
#include "screens/netplay.h"
#include "net/rollback.h"
#include "screens/round_screen.h"
#include "screens/story.h"
#include "test_support.h"

namespace {

// This machine hosts; the test joins as the other machine over the loopback.
struct TwoMachines : testing::Test {
    ScratchDir dir; // the working folder, where a recording of a round gone apart goes
    NetLink *other = nullptr;

    void SetUp() override {
        ASSERT_EQ(symlink(run_path("media").c_str(), "media"), 0);
        netplay_notice("", false);
        other = host_joined_on_loopback();
        ASSERT_TRUE(other && net_link_connected(other));
    }

    void TearDown() override {
        if (other) net_link_close(other, 0);
        netplay_close(false);
        netplay_choose(NETPLAY_NONE, "", 0);
    }

    // The events the other machine has had, by kind, once its link is served.
    std::vector<int> other_heard() {
        std::vector<int> kinds;
        net_link_service(other);
        NetLinkEvent event;
        while (net_link_event(other, &event)) kinds.push_back(event.kind);
        return kinds;
    }
};

// --- the story, with the link kept alive ------------------------------------------------

struct NetStory : TwoMachines {
    void SetUp() override {
        TwoMachines::SetUp();
        game_font = fixture_font();
        net_story_screen.enter();
    }
    void TearDown() override {
        net_story_screen.leave();
        destroy_font(game_font);
        game_font = nullptr;
        TwoMachines::TearDown();
    }
    int run(int ticks, const TickCommands &c) {
        int i = 0;
        for (; i < ticks && !net_story_screen.done(); i++) {
            net_link_service(other);
            net_story_screen.tick(c);
        }
        return i;
    }
};

// Skipping is off: Enter, Space and the blow key leave the story's ticks to bring the
// round, so both machines come to it together.
TEST_F(NetStory, PlaysWholeWhateverIsPressed) {
    TickCommands skip = {};
    skip.menu = MENU_SKIP | MENU_GO_ON;
    EXPECT_EQ(run(STORY_TICKS - 1, skip), STORY_TICKS - 1);
    EXPECT_EQ(net_story_screen.done(), 0);
    run(1, skip);
    EXPECT_EQ(net_story_screen.done(), NET_STORY_OVER);
}

// Esc leaves the game on two machines, and the other machine is told.
TEST_F(NetStory, EscLeavesAndTheOtherHearsOfIt) {
    run(10, TickCommands{});
    TickCommands esc = {};
    esc.pressed = esc.held = COMMAND_LEAVE;
    run(1, esc);
    EXPECT_EQ(net_story_screen.done(), NET_STORY_LEFT);
    net_story_screen.leave();
    EXPECT_EQ(netplay_link(), nullptr);
    std::vector<int> heard;
    for (int i = 0; i < 500 && std::count(heard.begin(), heard.end(), NET_LINK_DISCONNECTED) == 0;
         i++) {
        std::vector<int> now = other_heard();
        heard.insert(heard.end(), now.begin(), now.end());
        usleep(1000);
    }
    EXPECT_EQ(std::count(heard.begin(), heard.end(), NET_LINK_DISCONNECTED), 1);
    net_story_screen.enter(); // for TearDown's leave
}

// The other machine leaving during the story ends it with its line.
TEST_F(NetStory, TheOtherLeavingEndsItWithTheLine) {
    run(10, TickCommands{});
    net_link_close(other, 100);
    other = nullptr;
    for (int i = 0; i < 500 && !net_story_screen.done(); i++) {
        net_story_screen.tick(TickCommands{});
        usleep(1000);
    }
    EXPECT_EQ(net_story_screen.done(), NET_STORY_LOST);
    EXPECT_STREQ(netplay_notice_text(), "The other player has left");
}

// --- the round --------------------------------------------------------------------------

// The other machine does nothing but stand still (its words all 0) and acknowledge what
// it gets.
struct NetplayRound : TwoMachines {
    uint32_t host_words = 0;      // the host's words the other holds
    uint32_t sent = 0;            // the other's words sent, from tick 0
    bool agrees = false;          // the other sends back each checksum of the host's it gets
    const char *record = nullptr; // --record FILE of the host's round

    void SetUp() override {
        TwoMachines::SetUp();
        round_screen_use(&netplay_source);
        round_screen_record_first(record);
        round_screen.enter();
    }
    void TearDown() override {
        round_screen.leave();
        round_screen_use(nullptr);
        TwoMachines::TearDown();
    }

    void send(const NetMessage &m, bool reliable) {
        unsigned char bytes[NET_MESSAGE_MAX];
        size_t size = net_message_encode(m, bytes, sizeof bytes);
        ASSERT_GT(size, 0u);
        net_link_send(other, bytes, size, reliable);
    }

    // One tick of both machines: the other's word for the tick, then this machine's.
    void tick() {
        net_link_service(other);
        NetLinkEvent event;
        NetMessage m;
        char why[200];
        while (net_link_event(other, &event)) {
            if (event.kind != NET_LINK_RECEIVED ||
                !net_message_decode(event.data, event.size, &m, why, sizeof why))
                continue;
            if (m.type == NET_MSG_INPUT && m.first + m.count > host_words)
                host_words = m.first + m.count;
            if (m.type == NET_MSG_CHECKSUM && agrees) send(m, true);
        }
        NetMessage input = {};
        input.type = NET_MSG_INPUT;
        input.player = 1;
        input.acked = host_words;
        sent++;
        input.count = sent < NET_INPUT_MAX ? static_cast<int>(sent) : NET_INPUT_MAX;
        input.first = sent - input.count;
        send(input, false);
        net_link_service(other);
        usleep(1000);
        round_screen.tick(TickCommands{});
    }
};

// The other machine's checksum of the first second differs: the round stops with the
// line, and this machine keeps its recording of the round for a report.
TEST_F(NetplayRound, AGameGoneApartStopsAndKeepsItsRecording) {
    for (int i = 0; i < 70; i++) tick();
    ASSERT_EQ(round_screen.done(), 0) << netplay_notice_text();
    NetMessage wrong = {};
    wrong.type = NET_MSG_CHECKSUM;
    wrong.tick = 60;
    wrong.checksum = 12345;
    send(wrong, true);
    for (int i = 0; i < 60 && !round_screen.done(); i++) tick();
    EXPECT_EQ(round_screen.done(), ROUND_STOPPED);
    EXPECT_STREQ(netplay_notice_text(), "the two games went apart at tick 60");
    Recording kept;
    char why[300];
    ASSERT_TRUE(record_load("desync-60-host.rec", &kept, why, sizeof why)) << why;
    EXPECT_EQ(kept.header.players, 2);
    EXPECT_GE(kept.ticks.size(), 60u);
}

// The link ends mid-round: --record FILE keeps the ticks both games are known to hold
// alike, up to the last second whose checksums both have, so both machines' recordings
// are the same (the other confirmed more or fewer ticks than this one meanwhile).
struct NetplayRecorded : NetplayRound {
    void SetUp() override {
        record = "round.rec";
        agrees = true;
        NetplayRound::SetUp();
    }
};

TEST_F(NetplayRecorded, ALinkThatEndsCutsTheRecordingAtTheLastSecondBothHold) {
    for (int i = 0; i < 150; i++) tick();
    net_link_close(other, 100);
    other = nullptr;
    for (int i = 0; i < 10 * 60 && !round_screen.done(); i++) {
        usleep(1000);
        round_screen.tick(TickCommands{});
    }
    ASSERT_EQ(round_screen.done(), ROUND_STOPPED);
    round_screen.leave();
    Recording kept;
    char why[300];
    ASSERT_TRUE(record_load("round.rec", &kept, why, sizeof why)) << why;
    EXPECT_EQ(kept.ticks.size(), 120u) << "cut at the checksum of tick 120";
    ASSERT_EQ(kept.checksums.size(), 2u);
    EXPECT_EQ(kept.final_checksum, kept.checksums[1]);
    round_screen.enter(); // for TearDown's leave
}

// The other machine closes the link mid-round: what it sent is stepped, then the round
// stops with "The other player has left" rather than wait for it for ever.
TEST_F(NetplayRound, TheOtherLeavingStopsTheRoundWithTheLine) {
    for (int i = 0; i < 30; i++) tick();
    net_link_close(other, 100);
    other = nullptr;
    int ticks = 0;
    for (; ticks < 10 * 60 && !round_screen.done(); ticks++) {
        usleep(1000);
        round_screen.tick(TickCommands{});
    }
    EXPECT_EQ(round_screen.done(), ROUND_STOPPED);
    EXPECT_STREQ(netplay_notice_text(), "The other player has left");
    EXPECT_LE(ticks, NET_RING_TICKS + 30); // predicted ticks run out, then it stops
}

// The round's mode and delay come from [net]: in lockstep this machine's first words
// are the input_delay ticks it holds its keys back, all empty, then its first tick's;
// rollback sends its first tick's word alone, whatever input_delay says. (A delay of
// `auto` comes from the round trip measured, which a test on loopback cannot fix.)
struct DelayCase {
    const char *settings;
    uint32_t first_words;
};

struct NetplayRoundSettings : NetplayRound, testing::WithParamInterface<DelayCase> {
    void SetUp() override {
        use_settings(GetParam().settings);
        NetplayRound::SetUp();
    }
    void TearDown() override {
        NetplayRound::TearDown();
        use_settings("");
    }
};

TEST_P(NetplayRoundSettings, TheFirstTickSendsTheDelayOfTheSettings) {
    tick();
    for (int i = 0; i < 5000 && host_words == 0; i++) {
        usleep(1000);
        net_link_service(netplay_link()); // sends what the tick queued
        net_link_service(other);
        NetLinkEvent event;
        NetMessage m;
        while (net_link_event(other, &event))
            if (event.kind == NET_LINK_RECEIVED &&
                net_message_decode(event.data, event.size, &m, nullptr, 0) &&
                m.type == NET_MSG_INPUT)
                host_words = std::max(host_words, m.first + m.count);
    }
    EXPECT_EQ(host_words, GetParam().first_words);
}

const DelayCase delay_cases[] = {
    {"[net]\nmode = lockstep\ninput_delay = 4\n", 5},
    {"[net]\nmode = lockstep\ninput_delay = 11\n", 12},
    {"[net]\nmode = lockstep\ninput_delay = 15\n", 16}, // the longest
    {"[net]\nmode = rollback\ninput_delay = 4\n", 1},
};
INSTANTIATE_TEST_SUITE_P(Modes, NetplayRoundSettings, testing::ValuesIn(delay_cases));

// The other machine plays three seconds, then keeps its link alive (it answers the
// link's pings) and sends no commands. The round steps on the commands it predicts,
// then stands still and says so; once nothing new has come for as long as a silent
// link is waited for, it stops with the notice a silent link gets.
struct SilentOther : NetplayRound {
    int last_heard = 0; // the tick the other's last commands went out on

    void SetUp() override {
        NetplayRound::SetUp();
        // What a round's frame is drawn with.
        game_font = fixture_font();
        hurry_up_sprite = fixture_table_sprite(SHEET_HURRY_UP, 1, makecol(255, 0, 0));
        banana_sprite = fixture_table_sprite(SHEET_ITEM, 1, makecol(255, 255, 0));
        bubble_look = fixture_table_sprite(SHEET_BUBBLE, BUBBLE_SLOTS, makecol(200, 200, 255));
        fixture_characters_make();
        for (; last_heard < 3 * 60; last_heard++) tick();
        ASSERT_EQ(round_screen.done(), 0) << netplay_notice_text();
    }
    void TearDown() override {
        NetplayRound::TearDown();
        fixture_characters_release();
        for (Sprite *look : {hurry_up_sprite, banana_sprite, bubble_look}) sprite_destroy(look);
        hurry_up_sprite = banana_sprite = bubble_look = nullptr;
        destroy_font(game_font);
        game_font = nullptr;
    }
    // A tick of this machine, the other only serving its link.
    // Whether the tick asks for the frame to be drawn again.
    bool silent_tick(const TickCommands &c) {
        net_link_service(other);
        NetLinkEvent event;
        while (net_link_event(other, &event)) {
        }
        usleep(1000);
        return round_screen.tick(c);
    }
    // Whether the frame shows the wait's line: its glyphs' top rows in yellow across the
    // middle of the play-field.
    bool shows_waiting() {
        BITMAP *frame = create_bitmap(320, 200);
        round_screen.draw(frame);
        const int yellow = palette_colour(PALETTE_YELLOW);
        int found = 0;
        for (int x = 0; x < 256; x++) found += getpixel(frame, x, 96) == yellow;
        destroy_bitmap(frame);
        return found > 100;
    }
};

TEST_F(SilentOther, TheRoundShowsItWaitsThenStopsAsASilentLinkWould) {
    EXPECT_FALSE(shows_waiting());
    int ticks = 0, shown_at = -1;
    for (; ticks < 20 * 60 && !round_screen.done(); ticks++) {
        const bool changed = silent_tick(TickCommands{});
        if (shown_at < 0 && shows_waiting()) {
            shown_at = ticks;
            EXPECT_TRUE(changed) << "a frame standing still is drawn again for the line";
        }
    }
    EXPECT_EQ(round_screen.done(), ROUND_STOPPED);
    EXPECT_STREQ(netplay_notice_text(), "The other player cannot be reached");
    // Predicted ticks first, then half a second standing still before the line shows,
    // well before the round stops.
    EXPECT_GE(shown_at, NET_WAIT_SHOWN_TICKS);
    EXPECT_LT(shown_at, NET_WAIT_MOST_TICKS - NET_WAIT_SHOWN_TICKS);
    // Five seconds of ticks after the last commands came (a tick or two on the way).
    EXPECT_GE(ticks, NET_WAIT_MOST_TICKS - 5);
    EXPECT_LE(ticks, NET_WAIT_MOST_TICKS + 5);
}

// Esc while the round waits leaves at once, and the other machine hears that this one
// left; before the wait shows, Esc waits with the commands, as the two games end a
// round on the same tick.
TEST_F(SilentOther, EscWhileTheRoundWaitsLeavesAtOnce) {
    TickCommands esc = {};
    esc.pressed = esc.held = COMMAND_LEAVE;
    for (int i = 0; i < NET_WAIT_MOST_TICKS / 2 && !shows_waiting(); i++)
        silent_tick(TickCommands{});
    ASSERT_TRUE(shows_waiting());
    silent_tick(esc);
    silent_tick(TickCommands{});
    EXPECT_EQ(round_screen.done(), ROUND_OVER) << netplay_notice_text();
    round_screen.leave();
    round_screen.enter(); // for TearDown's leave
    std::vector<int> heard;
    for (int i = 0;
         i < 500 && std::find(heard.begin(), heard.end(), NET_LINK_DISCONNECTED) == heard.end();
         i++) {
        std::vector<int> more = other_heard();
        heard.insert(heard.end(), more.begin(), more.end());
        usleep(1000);
    }
    EXPECT_NE(std::find(heard.begin(), heard.end(), NET_LINK_DISCONNECTED), heard.end());
}

} // namespace

// test_controls.cpp -- keys and gamepads merged into what a player asks for; pads on
// the waiting screens; a pad whose device goes away
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "display/display.h"
#include "game/commands.h"
#include "game/controls.h"
#include "game/player.h"
#include "round_fixture.h"
#include "screens/front.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "app/lifetime.h"
#include "test_support.h"

namespace {

enum { PAD_BUTTONS = 8 };

// The library's pad records as its driver leaves them: `count` pads found, nothing held.
void pads_found(int count) {
    memset(joy, 0, sizeof(JOYSTICK_INFO) * MAX_JOYSTICKS);
    num_joysticks = count;
    for (int i = 0; i < count; i++) {
        joy[i].num_sticks = 1;
        joy[i].stick[0].num_axis = 2;
        joy[i].num_buttons = PAD_BUTTONS;
    }
}

int no_read() {
    return 0;
}

// Each test leaves the pads as a machine without any: none found, none watched.
class Pads : public ::testing::Test {
  protected:
    void SetUp() override {
        release_all_keys();
        pads_found(0);
        hooks.read_pads = no_read;
    }
    void TearDown() override {
        for (int pad = 0; pad < CONTROLS_PADS; pad++) controls_watch_pad(pad, "");
        pads_found(0);
        hooks_restore();
        release_all_keys();
    }
};

// A pad's controls by what the driver sets: the first stick's digital flags, buttons.
enum { P_LEFT = 1, P_RIGHT = 2, P_UP = 4, P_DOWN = 8 };
void hold_pad(int pad, int stick, unsigned buttons) {
    JOYSTICK_AXIS_INFO *axis = joy[pad].stick[0].axis;
    axis[0].d1 = !!(stick & P_LEFT);
    axis[0].d2 = !!(stick & P_RIGHT);
    axis[1].d1 = !!(stick & P_UP);
    axis[1].d2 = !!(stick & P_DOWN);
    for (int b = 0; b < MAX_JOYSTICK_BUTTONS; b++) joy[pad].button[b].b = (buttons >> b) & 1;
}

struct AskCase {
    const char *name;
    int player;             // whose request is read
    int pads;               // pads the driver found
    std::vector<int> keys;  // scancodes held
    int pad, stick;         // a pad and its stick flags
    unsigned buttons;       // that pad's buttons held
    int pad_blow, pad_jump; // the player's button numbers
    unsigned asked;
};

// Default keys and buttons are the ones the game ships with: arrows, Right Shift,
// button 0 blows and button 1 jumps for player one; A, D, W, S, Left Ctrl for two.
const AskCase ask_cases[] = {
    {"nothing_held", 0, 2, {}, 0, 0, 0, 0, 1, 0},
    {"keys_alone",
     0,
     0,
     {KEY_LEFT, KEY_UP, KEY_DOWN, KEY_RSHIFT},
     0,
     0,
     0,
     0,
     1,
     ASK_LEFT | ASK_JUMP | ASK_LAUGH | ASK_BLOW},
    {"right_key", 0, 0, {KEY_RIGHT}, 0, 0, 0, 0, 1, ASK_RIGHT},
    {"stick_left", 0, 1, {}, 0, P_LEFT, 0, 0, 1, ASK_LEFT},
    {"stick_right", 0, 1, {}, 0, P_RIGHT, 0, 0, 1, ASK_RIGHT},
    {"stick_up_jumps", 0, 1, {}, 0, P_UP, 0, 0, 1, ASK_JUMP},
    {"stick_down_laughs", 0, 1, {}, 0, P_DOWN, 0, 0, 1, ASK_LAUGH},
    {"button_0_blows", 0, 1, {}, 0, 0, 1u << 0, 0, 1, ASK_BLOW},
    {"button_1_jumps", 0, 1, {}, 0, 0, 1u << 1, 0, 1, ASK_JUMP},
    {"other_buttons_do_nothing", 0, 1, {}, 0, 0, 0xfcu, 0, 1, 0},
    {"key_and_pad_together",
     0,
     1,
     {KEY_LEFT},
     0,
     P_RIGHT,
     1u << 0,
     0,
     1,
     ASK_LEFT | ASK_RIGHT | ASK_BLOW},
    {"player_two_keys",
     1,
     0,
     {KEY_A, KEY_W, KEY_LCONTROL},
     0,
     0,
     0,
     0,
     1,
     ASK_LEFT | ASK_JUMP | ASK_BLOW},
    {"player_two_ignores_first_pad", 1, 2, {}, 0, P_RIGHT, 0x3u, 0, 1, 0},
    {"player_two_reads_second_pad", 1, 2, {}, 1, P_RIGHT, 1u << 1, 0, 1, ASK_RIGHT | ASK_JUMP},
    {"player_one_ignores_second_pad", 0, 2, {}, 1, P_LEFT, 0x3u, 0, 1, 0},
    {"player_one_ignores_player_two_keys", 0, 2, {KEY_A, KEY_D, KEY_LCONTROL}, 0, 0, 0, 0, 1, 0},
    {"second_pad_not_found", 1, 1, {}, 1, P_LEFT, 0x3u, 0, 1, 0},
    {"remapped_buttons", 0, 1, {}, 0, 0, (1u << 3) | (1u << 0), 3, 5, ASK_BLOW},
    {"remapped_jump_button", 0, 1, {}, 0, 0, 1u << 5, 3, 5, ASK_JUMP},
    {"top_button", 0, 1, {}, 0, 0, 1u << 31, 31, 1, ASK_BLOW},
    {"button_numbers_out_of_range", 0, 1, {}, 0, 0, 0xffffffffu, 32, -1, 0},
};

void PrintTo(const AskCase &c, std::ostream *os) {
    *os << c.name;
}

class ControlsAsked : public Pads, public ::testing::WithParamInterface<AskCase> {};

TEST_P(ControlsAsked, MergesKeysAndPad) {
    const AskCase &c = GetParam();
    Player p = {};
    p.number = c.player;
    const int player_keys[2][5] = {{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_RSHIFT},
                                   {KEY_A, KEY_D, KEY_W, KEY_S, KEY_LCONTROL}};
    const int *k = player_keys[c.player];
    p.key_left = k[0], p.key_right = k[1], p.key_up = k[2], p.key_down = k[3], p.key_fire = k[4];
    p.pad_blow = c.pad_blow;
    p.pad_jump = c.pad_jump;
    pads_found(c.pads);
    hold_pad(c.pad, c.stick, c.buttons);
    for (int code : c.keys) key[code] = 1;
    EXPECT_EQ(controls_asked(&p), c.asked);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsAsked, testing::ValuesIn(ask_cases),
                         [](const testing::TestParamInfo<AskCase> &info) {
                             return std::string(info.param.name);
                         });

// The library's driver keeps the last state it read from a device that has gone.
TEST_F(Pads, UnpluggedPadReadsAsReleased) {
    ScratchDir dir;
    dir.write("js0", "");
    dir.write("js1", "");
    pads_found(2);
    controls_watch_pad(0, dir.file("js0").c_str());
    controls_watch_pad(1, dir.file("js1").c_str());
    Player p = {};
    p.number = 0;
    p.pad_blow = 0;
    p.pad_jump = 1;
    hold_pad(0, P_RIGHT, 1u << 0);
    hold_pad(1, P_LEFT, 1u << 2);
    controls_poll();
    EXPECT_EQ(controls_asked(&p), unsigned(ASK_RIGHT | ASK_BLOW));
    EXPECT_EQ(controls_pad_buttons(0), 1u);

    ASSERT_EQ(remove(dir.file("js0").c_str()), 0);
    controls_poll();
    EXPECT_EQ(controls_asked(&p), 0u);
    EXPECT_EQ(controls_pad_buttons(0), 0u);
    EXPECT_EQ(controls_pad_buttons(1), 1u << 2) << "the other pad plays on";

    // A new device under the old name is not the pad the driver had open.
    dir.write("js1.new", "");
    ASSERT_EQ(rename(dir.file("js1.new").c_str(), dir.file("js1").c_str()), 0);
    controls_poll();
    EXPECT_EQ(controls_pad_buttons(1), 0u);
    // Gone stays gone, even when a file turns up again.
    dir.write("js0", "");
    controls_poll();
    EXPECT_EQ(controls_asked(&p), 0u);
}

TEST_F(Pads, DeviceThatCannotBeLookedAtIsNeverTakenForGone) {
    pads_found(1);
    controls_watch_pad(0, "/nonexistent/pluffet/js0");
    hold_pad(0, 0, 1u << 4);
    controls_poll();
    EXPECT_EQ(controls_pad_buttons(0), 1u << 4);
}

// A scripted driver: each read of the pads applies the next step to the records.
std::vector<std::function<void()>> pad_script;
size_t pad_reads;
int scripted_read() {
    if (pad_reads < pad_script.size()) pad_script[pad_reads]();
    pad_reads++;
    return 0;
}

TEST_F(Pads, OnlyAFreshButtonPressIsAChoice) {
    pads_found(2);
    hold_pad(0, 0, 1u << 0); // held since before the screen, as the title's button would be
    hold_pad(1, P_RIGHT, 0);
    commands_read();
    pad_reads = 0;
    pad_script = {
        [] {},                           // still held: no press
        [] { hold_pad(1, P_LEFT, 0); },  // the stick is no button
        [] { hold_pad(0, 0, 0); },       // released
        [] { hold_pad(1, 0, 1u << 6); }, // Back opens the menu and does not go on
        [] { hold_pad(0, 0, 1u << 2); }, // released and pressed again, a button counts
    };
    hooks.read_pads = scripted_read;
    const unsigned want[] = {0, MENU_LEFT, 0, MENU_OPEN | MENU_TWO, MENU_GO_ON | MENU_ONE};
    for (unsigned menu : want) EXPECT_EQ(commands_read().menu, menu) << "read " << pad_reads;
}

// The menu moves with either pad: the stick's fresh pushes, button 0 chooses and button
// 1 goes back; each once per press, and the buttons reach the menu as they are.
TEST_F(Pads, StickAndButtonsMoveInTheMenuOncePerPress) {
    pads_found(2);
    commands_read();
    pad_reads = 0;
    pad_script = {
        [] { hold_pad(0, P_UP, 0); },   // pushed up
        [] {},                          // held up: no second move
        [] { hold_pad(0, P_DOWN, 0); }, // straight down
        [] { hold_pad(1, P_LEFT, 1u << 0); },
        [] { hold_pad(1, P_LEFT, 1u << 1); },
        [] { hold_pad(0, P_RIGHT, 1u << 3); },
    };
    hooks.read_pads = scripted_read;
    // The stick's moves are the arrows' MENU_ bits; each fresh button goes on too.
    const unsigned arrows = MENU_UP | MENU_DOWN | MENU_LEFT | MENU_RIGHT;
    struct {
        unsigned arrows, moves, pad0, pad1;
    } want[] = {{MENU_UP, 0, 0, 0},         {0, 0, 0, 0},
                {MENU_DOWN, 0, 0, 0},       {MENU_LEFT, MOVE_CHOOSE, 0, 1u << 0},
                {0, MOVE_BACK, 0, 1u << 1}, {MENU_RIGHT, 0, 1u << 3, 0}};
    for (const auto &w : want) {
        TickCommands c = commands_read();
        EXPECT_EQ(c.menu & arrows, w.arrows) << "read " << pad_reads;
        EXPECT_EQ(c.moves, w.moves) << "read " << pad_reads;
        EXPECT_EQ(c.pad_pressed[0], w.pad0) << "read " << pad_reads;
        EXPECT_EQ(c.pad_pressed[1], w.pad1) << "read " << pad_reads;
    }
}

TEST_F(Pads, PadsBeyondThePlayersAndGonePadsChooseNothing) {
    pads_found(3);
    ScratchDir dir;
    dir.write("js1", "");
    controls_watch_pad(1, dir.file("js1").c_str());
    ASSERT_EQ(remove(dir.file("js1").c_str()), 0);
    commands_read();
    pad_reads = 0;
    pad_script = {
        [] { hold_pad(2, 0, 1u); }, // a third pad steers no one
        [] { hold_pad(1, 0, 1u); }, // unplugged, with the driver's stale record
        [] { hold_pad(0, 0, 1u << 7); },
    };
    hooks.read_pads = scripted_read;
    EXPECT_EQ(commands_read().menu, 0u);
    EXPECT_EQ(commands_read().menu, 0u);
    EXPECT_EQ(commands_read().menu, unsigned(MENU_GO_ON | MENU_ONE));
}

// Everything after "asked for" is the keys' road: the input delay, the turn before
// walking, the blow strip. A pad held from the first tick of play moves player one
// from the eleventh tick, as Right held would.
class PadRound : public RoundFixture {
  protected:
    void SetUp() override {
        RoundFixture::SetUp();
        pads_found(2);
        hooks.read_pads = no_read;
    }
    void TearDown() override {
        pads_found(0);
        hooks_restore();
        RoundFixture::TearDown();
    }
};

enum { FLOOR_Y = 191 };

TEST_F(PadRound, PadsGoThroughTheDelayAndTheTurn) {
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 2, true);
    hold_pad(0, P_RIGHT, 0); // player one, facing right
    hold_pad(1, P_RIGHT, 0); // player two, facing left
    std::vector<int> x0, x1;
    for (int t = 1; t <= 12; t++) {
        step();
        x0.push_back(sprite(0)->x);
        x1.push_back(sprite(1)->x);
    }
    EXPECT_EQ(x0, (std::vector<int>{100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 101, 102}));
    EXPECT_EQ(x1, (std::vector<int>{180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 181}));
}

TEST_F(PadRound, ButtonsBlowAndJumpStickDownLaughs) {
    play_from(fixture_box_level(), 100, FLOOR_Y, 180, FLOOR_Y, 2);
    hold_pad(0, 0, 1u << 0); // player one blows
    hold_pad(1, 0, 1u << 1); // player two jumps
    steps(1);
    EXPECT_EQ(bubble_count(), 1);
    EXPECT_EQ(sprite(0)->current, SLOT_BLOW);
    EXPECT_EQ(round.players[1].jump, 2) << "started and took its first step";
    EXPECT_EQ(sprite(1)->y, FLOOR_Y - 4);

    // Stick down with the blow button: the laugh, and no bubble, as Down with Fire.
    hold_pad(0, 0, 0);
    hold_pad(1, 0, 0);
    steps(20);
    int bubbles = bubble_count();
    hold_pad(0, P_DOWN, 1u << 0);
    steps(1);
    EXPECT_EQ(bubble_count(), bubbles);
    EXPECT_EQ(sprite(0)->current, SLOT_BLOW);
    EXPECT_EQ(times_played(laugh_samples[0]), 1);
}

// --- the tick's commands ----------------------------------------------------------------

// The whole table read once: both players' actions and the game's commands, from keys
// and either pad, with the keys settings.ini gives.
struct CommandCase {
    const char *name;
    const char *settings;
    std::vector<int> keys; // scancodes held
    int pad;               // a pad and what it holds (pads found: 2)
    int stick;
    unsigned buttons;
    unsigned asked[2];
    unsigned held; // COMMAND_ bits
};

void PrintTo(const CommandCase &c, std::ostream *os) {
    *os << c.name;
}

const CommandCase command_cases[] = {
    {"nothing", "", {}, 0, 0, 0, {0, 0}, 0},
    {"esc_leaves", "", {KEY_ESC}, 0, 0, 0, {0, 0}, COMMAND_LEAVE},
    {"p_pauses", "", {KEY_P}, 0, 0, 0, {0, 0}, COMMAND_PAUSE},
    {"start_of_first_pad_pauses", "", {}, 0, 0, 1u << 7, {0, 0}, COMMAND_PAUSE},
    {"start_of_second_pad_pauses", "", {}, 1, 0, 1u << 7, {0, 0}, COMMAND_PAUSE},
    {"m_mutes", "", {KEY_M}, 0, 0, 0, {0, 0}, COMMAND_MUTE},
    {"f11_switches", "", {KEY_F11}, 0, 0, 0, {0, 0}, COMMAND_FULLSCREEN},
    {"alt_enter_switches", "", {KEY_ALT, KEY_ENTER}, 0, 0, 0, {0, 0}, COMMAND_FULLSCREEN},
    {"altgr_enter_switches", "", {KEY_ALTGR, KEY_ENTER}, 0, 0, 0, {0, 0}, COMMAND_FULLSCREEN},
    {"enter_alone_is_nothing", "", {KEY_ENTER}, 0, 0, 0, {0, 0}, 0},
    {"alt_alone_is_nothing", "", {KEY_ALT}, 0, 0, 0, {0, 0}, 0},
    {"keys_and_pads_merged",
     "",
     {KEY_LEFT, KEY_RSHIFT, KEY_P},
     1,
     P_RIGHT,
     (1u << 1) | (1u << 7),
     {ASK_LEFT | ASK_BLOW, ASK_RIGHT | ASK_JUMP},
     COMMAND_PAUSE},
    {"remapped_pause", "[keys]\npause = Q\n", {KEY_Q}, 0, 0, 0, {0, 0}, COMMAND_PAUSE},
    {"remapped_pause_frees_p", "[keys]\npause = Q\n", {KEY_P}, 0, 0, 0, {0, 0}, 0},
    {"remapped_pad_pause", "[keys]\npad_pause = 3\n", {}, 0, 0, 1u << 3, {0, 0}, COMMAND_PAUSE},
    {"remapped_pad_pause_frees_start", "[keys]\npad_pause = 3\n", {}, 0, 0, 1u << 7, {0, 0}, 0},
    {"remapped_mute_and_fullscreen",
     "[keys]\nmute = F2\nfullscreen = F\n",
     {KEY_F2, KEY_F},
     0,
     0,
     0,
     {0, 0},
     COMMAND_MUTE | COMMAND_FULLSCREEN},
    // A player's key may not be a game key: the entry keeps its default, and P pauses.
    {"player_key_on_a_game_key_is_refused",
     "[keys]\np1_blow = P\n",
     {KEY_P},
     0,
     0,
     0,
     {0, 0},
     COMMAND_PAUSE},
};

class Commands : public Pads, public ::testing::WithParamInterface<CommandCase> {
  protected:
    void TearDown() override {
        release_all_keys();
        pads_found(0);
        commands_read(); // nothing held for the next test's first read
        use_settings("");
        lifetime_set_player_keys();
        Pads::TearDown();
    }
};

TEST_P(Commands, ReadOnceFromKeysAndPads) {
    const CommandCase &c = GetParam();
    use_settings(c.settings);
    lifetime_set_player_keys();
    for (int i = 0; i < 2; i++) players[i].number = i;
    pads_found(2);
    commands_read(); // nothing held yet
    hold_pad(c.pad, c.stick, c.buttons);
    for (int code : c.keys) key[code] = 1;
    TickCommands got = commands_read();
    EXPECT_EQ(got.asked[0], c.asked[0]);
    EXPECT_EQ(got.asked[1], c.asked[1]);
    EXPECT_EQ(got.held, c.held);
    EXPECT_EQ(got.pressed, c.held) << "held now and not at the read before: pressed";
    EXPECT_EQ(commands_read().pressed, 0u) << "still held is no new press";
}

INSTANTIATE_TEST_SUITE_P(Cases, Commands, testing::ValuesIn(command_cases),
                         [](const testing::TestParamInfo<CommandCase> &info) {
                             return std::string(info.param.name);
                         });

// The library flips key[KEY_PAUSE] on each press of the Pause key and never reports its
// release: every flip is one press of pause, and the key is never held.
TEST_F(Pads, PauseKeyPausesOnEachFlip) {
    for (const char *settings : {"", "[keys]\npause = Q\n", "[keys]\npause = PAUSE\n"}) {
        use_settings(settings);
        commands_read();
        key[KEY_PAUSE] = -1; // the first press
        TickCommands first = commands_read();
        EXPECT_EQ(first.pressed, unsigned(COMMAND_PAUSE)) << settings;
        EXPECT_EQ(first.held, 0u) << settings;
        EXPECT_EQ(commands_read().pressed, 0u) << "no release came, no new press";
        key[KEY_PAUSE] = 0; // the second press
        EXPECT_EQ(commands_read().pressed, unsigned(COMMAND_PAUSE)) << settings;
        EXPECT_EQ(commands_read().pressed, 0u);
    }
    use_settings("");
}

// A key pressed between two ticks, whether or not it is still down at the read: what it
// asks of the game's commands and of the screens. Mute and full screen are nobody's
// choice, so Alt+Enter on the title switches the display and starts no game; Enter
// alone still does. Player one's keys are the defaults: Right Shift blows, Up jumps;
// player two's Left Ctrl and W.
struct PressCase {
    const char *name;
    const char *settings;
    int scancode;
    bool alt;
    int typed; // the character the press types, 0 for none
    unsigned pressed, menu;
    unsigned moves = 0; // the menu's own keys
};
const PressCase press_cases[] = {
    {"enter", "", KEY_ENTER, false, 0, 0, MENU_GO_ON | MENU_SKIP, MOVE_CHOOSE},
    {"alt_enter", "", KEY_ENTER, true, 0, COMMAND_FULLSCREEN, 0},
    {"f11", "", KEY_F11, false, 0, COMMAND_FULLSCREEN, 0},
    {"m", "", KEY_M, false, 0, COMMAND_MUTE, 0},
    {"p_pauses_and_goes_on", "", KEY_P, false, 0, COMMAND_PAUSE, MENU_GO_ON},
    {"esc_leaves", "", KEY_ESC, false, 0, COMMAND_LEAVE, 0},
    {"a_letter", "", KEY_A, false, 0, 0, MENU_GO_ON},
    {"space", "", KEY_SPACE, false, 0, 0, MENU_GO_ON | MENU_SKIP, MOVE_CHOOSE},
    // The credits choose by the character typed, not by the key.
    {"digit_one_with_alt", "", KEY_1, true, '1', 0, MENU_GO_ON | MENU_ONE},
    {"digit_two", "", KEY_2, false, '2', 0, MENU_GO_ON | MENU_TWO},
    {"shift_one_types_a_bang", "", KEY_1, false, '!', 0, MENU_GO_ON},
    {"shift_two_types_an_at", "", KEY_2, false, '@', 0, MENU_GO_ON},
    {"keypad_one_with_num_lock", "", KEY_1_PAD, false, '1', 0, MENU_GO_ON | MENU_ONE},
    {"keypad_two_with_num_lock", "", KEY_2_PAD, false, '2', 0, MENU_GO_ON | MENU_TWO},
    {"keypad_one_without_num_lock", "", KEY_1_PAD, false, 0, 0, MENU_GO_ON},
    {"layout_typing_two_with_shift", "", KEY_2, false, 0xe9, 0, MENU_GO_ON}, // unshifted: e-acute
    {"layout_shifted_two", "", KEY_2, false, '2', 0, MENU_GO_ON | MENU_TWO},
    {"digit_three", "", KEY_3, false, '3', 0, MENU_GO_ON},
    {"p1_blow_shift", "", KEY_RSHIFT, false, 0, 0, MENU_GO_ON | MENU_SKIP},
    {"p2_blow_ctrl", "", KEY_LCONTROL, false, 0, 0, MENU_GO_ON | MENU_SKIP},
    {"p1_jump", "", KEY_UP, false, 0, 0, MENU_GO_ON | MENU_UP},
    {"p2_jump", "", KEY_W, false, 0, 0, MENU_GO_ON},
    {"left_shift_is_nobodys", "", KEY_LSHIFT, false, 0, 0, 0},
    {"remapped_blow", "[keys]\np1_blow = LSHIFT\n", KEY_LSHIFT, false, 0, 0,
     MENU_GO_ON | MENU_SKIP},
    {"remapped_mute", "[keys]\nmute = F2\n", KEY_F2, false, 0, COMMAND_MUTE, 0},
    {"remapped_mute_frees_m", "[keys]\nmute = F2\n", KEY_M, false, 0, 0, MENU_GO_ON},
    // F1 opens the menu and is no key that starts a game; the menu's keys move in it
    // whoever else has them.
    {"f1_opens_the_menu", "", KEY_F1, false, 0, 0, MENU_OPEN},
    {"backspace_goes_back", "", KEY_BACKSPACE, false, 0, 0, MENU_GO_ON, MOVE_BACK},
    {"down_moved_off_player_one", "[keys]\np1_laugh = X\n", KEY_DOWN, false, 0, 0,
     MENU_GO_ON | MENU_DOWN},
    {"alt_enter_is_no_choice", "", KEY_ENTER, true, 0, COMMAND_FULLSCREEN, 0, 0},
};

void PrintTo(const PressCase &c, std::ostream *os) {
    *os << c.name;
}

class KeyPresses : public testing::TestWithParam<PressCase> {
  protected:
    void SetUp() override { commands_forget(); }
    void TearDown() override {
        key_shifts = 0;
        use_settings("");
        lifetime_set_player_keys();
        commands_forget();
    }
};

TEST_P(KeyPresses, ATapBetweenTwoReadsCountsOnce) {
    const PressCase &c = GetParam();
    use_settings(c.settings);
    lifetime_set_player_keys();
    commands_key_pressed(c.scancode, c.alt); // pressed and let go before the read
    if (c.typed) commands_key_typed(c.typed);
    TickCommands got = commands_read();
    EXPECT_EQ(got.pressed, c.pressed);
    EXPECT_EQ(got.menu, c.menu);
    EXPECT_EQ(got.moves, c.moves);
    EXPECT_EQ(got.fresh_key, c.scancode) << "the key the menu's options would take";
    EXPECT_EQ(got.held, c.pressed & COMMAND_LEAVE) << "a tapped Esc leaves as a held one";
    TickCommands next = commands_read();
    EXPECT_EQ(next.pressed | next.menu | next.moves | next.fresh_key, 0u) << "one press, one tick";
}
INSTANTIATE_TEST_SUITE_P(Cases, KeyPresses, testing::ValuesIn(press_cases),
                         [](const testing::TestParamInfo<PressCase> &i) { return i.param.name; });

// A held command key is one press however its press and the read fall, and its
// auto-repeats (more presses while it is down) are none.
TEST(KeyHolds, AHeldKeyIsOnePressWhateverTheOrder) {
    commands_forget();
    // Down before the read: its press and its hold come at the same read.
    key[KEY_M] = 1;
    commands_key_pressed(KEY_M, false);
    EXPECT_EQ(commands_read().pressed, unsigned(COMMAND_MUTE));
    commands_key_pressed(KEY_M, false); // an auto-repeat
    TickCommands repeat = commands_read();
    EXPECT_EQ(repeat.pressed, 0u);
    EXPECT_EQ(repeat.fresh_key, 0) << "an auto-repeat is no new key for the options";
    key[KEY_M] = 0;
    commands_read();
    // Pressed while the keys were being looked at: seen as a tap first, then held.
    commands_key_pressed(KEY_M, false);
    EXPECT_EQ(commands_read().pressed, unsigned(COMMAND_MUTE));
    key[KEY_M] = 1;
    EXPECT_EQ(commands_read().pressed, 0u) << "the hold after the tap is the same press";
    key[KEY_M] = 0;
    commands_forget();
}

// The characters typed reach a screen's line once each, in order, a tick's worth at a
// time (the rest at the next read); what types nothing for a line never does.
TEST(KeyHolds, TypedCharactersReachTheLineInOrder) {
    commands_forget();
    for (int c : std::vector<int>{'h', 0xe9, '-', '1', '\b', ':', '\t', '9', '\r', 'x', 'y'})
        commands_key_typed(c);
    EXPECT_STREQ(commands_read().typed, "h-1\b:9\r");
    EXPECT_STREQ(commands_read().typed, "xy");
    EXPECT_STREQ(commands_read().typed, "");
    commands_key_typed('z');
    commands_forget();
    EXPECT_STREQ(commands_read().typed, "") << "forgotten with the presses";
}

// While a line is typed, the keys that type are no game command: M types, it does not
// mute (held or tapped), and P does not pause; F11 and Esc still act. Afterwards M mutes.
TEST(KeyHolds, TypingKeepsTheTypingKeysFromTheGameCommands) {
    commands_forget();
    commands_typing(true);
    key[KEY_M] = 1;
    commands_key_pressed(KEY_M, false);
    commands_key_pressed(KEY_P, false);
    TickCommands c = commands_read();
    EXPECT_EQ(c.pressed, 0u);
    EXPECT_EQ(c.held, 0u);
    EXPECT_EQ(c.fresh_key, KEY_M) << "the options still see the key";
    key[KEY_M] = 0;
    commands_key_pressed(KEY_F11, false);
    commands_key_pressed(KEY_ESC, false);
    EXPECT_EQ(commands_read().pressed, unsigned(COMMAND_FULLSCREEN | COMMAND_LEAVE));
    commands_typing(false);
    commands_key_pressed(KEY_M, false);
    EXPECT_EQ(commands_read().pressed, unsigned(COMMAND_MUTE));
    commands_forget();
}

// A switch moves the keyboard's focus, and the keys still down come back as new
// presses: within 0.3 s of a switch F11 or Enter (even without Alt) neither
// switches again nor reaches a screen; after it both work as before.
long long echo_clock_ms = 1000000;
TEST(CommandEcho, PressesRightAfterASwitchAreItsEcho) {
    BITMAP *saved_screen = screen;
    hooks.set_gfx_mode = fake_set_gfx_mode;
    hooks.desktop_size = [](int *w, int *h) {
        *w = 1024, *h = 768;
        return 0;
    };
    hooks.window_manager_answers = [] { return false; };
    hooks.now_ms = [] { return echo_clock_ms; };
    display_setup(640, 400, FLAG_WINDOW, "settings.ini");
    commands_forget();
    TickCommands press = {};
    press.pressed = COMMAND_FULLSCREEN;

    unsigned switches = display_switch_count;
    commands_apply(press);
    EXPECT_EQ(display_switch_count, switches + 1);
    echo_clock_ms += 250;
    commands_key_pressed(KEY_ENTER, false); // Enter came back as a new press
    commands_key_pressed(KEY_F11, false);
    TickCommands echo = commands_read();
    EXPECT_EQ(echo.menu, 0u) << "the echo of Enter reached a screen";
    EXPECT_EQ(echo.pressed, 0u) << "the echo of F11 asked for a switch";
    commands_apply(press);
    EXPECT_EQ(display_switch_count, switches + 1) << "the echo switched back";

    echo_clock_ms += 100;
    commands_key_pressed(KEY_ENTER, false);
    EXPECT_EQ(commands_read().menu, unsigned(MENU_GO_ON | MENU_SKIP))
        << "Enter is still held back after 0.3 s";
    commands_apply(press);
    EXPECT_EQ(display_switch_count, switches + 2) << "a press after 0.3 s did not switch";

    // The window getting the focus back re-delivers the keys held, however long after
    // the switch that comes: the same 0.3 s count from it.
    echo_clock_ms += 5000;
    display_focus_back_ms.store(echo_clock_ms);
    echo_clock_ms += 100;
    commands_key_pressed(KEY_ENTER, false);
    EXPECT_EQ(commands_read().menu, 0u) << "Enter came back with the focus";
    echo_clock_ms += 250;
    commands_key_pressed(KEY_ENTER, false);
    EXPECT_EQ(commands_read().menu, unsigned(MENU_GO_ON | MENU_SKIP));
    display_focus_back_ms.store(-1);

    display_release();
    screen = saved_screen;
    fake_gfx_release();
    hooks_restore();
}

} // namespace

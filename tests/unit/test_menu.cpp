// test_menu.cpp -- the game's own menu: its lists, the typed line, the options page with
// the settings' rule of one meaning per key, and what leaving the options writes
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "display/display.h"
#include "game/controls.h"
#include "game/player.h"
#include "net/link.h"
#include "round_fixture.h"
#include "screens/joins.h"
#include "screens/menu.h"
#include "screens/menu_options.h"
#include "screens/menu_page.h"
#include "screens/menu_rounds.h"
#include "game/kept_rounds.h"
#include "game/record.h"
#include "screens/typed_line.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "test_support.h"

namespace {

TickCommands typing(const char *text) {
    TickCommands c = {};
    snprintf(c.typed, sizeof c.typed, "%s", text);
    return c;
}

// The arrows are MENU_ bits, the menu's own choices MOVE_ bits; no value is both.
TickCommands moving(unsigned keys) {
    const unsigned arrows = MENU_UP | MENU_DOWN | MENU_LEFT | MENU_RIGHT;
    static_assert(
        !((MENU_UP | MENU_DOWN | MENU_LEFT | MENU_RIGHT) & (MOVE_CHOOSE | MOVE_BACK | MOVE_DELETE)),
        "apart");
    TickCommands c = {};
    c.menu = keys & arrows;
    c.moves = keys & ~arrows;
    return c;
}

// One tick of the menu for each, in turn.
void tick_each(std::initializer_list<unsigned> keys) {
    for (unsigned k : keys) menu_screen.tick(moving(k));
}

TickCommands key_press(int scancode) {
    TickCommands c = {};
    c.fresh_key = scancode;
    if (scancode == KEY_ESC) c.pressed = c.held = COMMAND_LEAVE;
    return c;
}

// --- the typed line ------------------------------------------------------------------------

struct TypedCase {
    const char *name;
    TypedLineKind kind;
    int most;
    const char *start;
    std::vector<const char *> ticks;
    const char *text;
    bool entered;
};
const TypedCase typed_cases[] = {
    {"host_and_port",
     TYPED_ADDRESS,
     40,
     "",
     {"host-1.", "lan:246", "80"},
     "host-1.lan:24680",
     false},
    {"only_a_host_name's_characters",
     TYPED_ADDRESS,
     40,
     "",
     {"a b/c", "@d_e", "\x7f[x]"},
     "abcdex",
     false},
    {"backspace_takes_back", TYPED_ADDRESS, 40, "abc", {"\b\bz", "\b\b\b\b"}, "", false},
    {"enter_ends_and_what_follows_waits", TYPED_ADDRESS, 40, "", {"ab\rcd"}, "ab", true},
    {"digits_alone", TYPED_DIGITS, 5, "", {"1a2.3:4", "5678"}, "12345", false},
    {"no_longer_than_most", TYPED_ADDRESS, 3, "", {"abcdef"}, "abc", false},
};

TEST(TypedLine, TakesWhatItsKindAllowsAndNothingElse) {
    for (const TypedCase &c : typed_cases) {
        TypedLine line;
        typed_line_start(&line, c.kind, c.most, c.start);
        bool entered = false;
        for (const char *t : c.ticks) entered = typed_line_take(&line, typing(t)) || entered;
        EXPECT_STREQ(line.text, c.text) << c.name;
        EXPECT_EQ(entered, c.entered) << c.name;
    }
}

// --- lists ---------------------------------------------------------------------------------

TEST(MenuList, UpAndDownWrapChooseAndBackAnswer) {
    int cursor = 0;
    EXPECT_EQ(menu_list_step(&cursor, 6, moving(MENU_UP)), 0);
    EXPECT_EQ(cursor, 5) << "up from the first goes round to the last";
    EXPECT_EQ(menu_list_step(&cursor, 6, moving(MENU_DOWN)), 0);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(menu_list_step(&cursor, 6, moving(MOVE_CHOOSE)), MENU_LIST_CHOSEN);
    EXPECT_EQ(menu_list_step(&cursor, 6, moving(MOVE_BACK)), MENU_LIST_BACK);
    EXPECT_EQ(menu_list_step(&cursor, 6, key_press(KEY_ESC)), MENU_LIST_BACK);
    EXPECT_EQ(cursor, 0);
}

// --- one meaning per key -------------------------------------------------------------------

// Whether a key or button may go to an entry, asked of the options' rule and of the
// reader with the entry in the file: both must say the same.
struct ClashCase {
    const char *name;
    SettingId id;
    const char *value; // as the file writes it
    int value_code;
    int other;       // the entry that has it, -1: none
    bool screen_key; // a key the screens keep for themselves
};
const ClashCase clash_cases[] = {
    {"free_key", SETTING_P1_BLOW, "SPACE", KEY_SPACE, -1, false},
    {"same_player", SETTING_P1_BLOW, "UP", KEY_UP, SETTING_P1_JUMP, false},
    {"players_share", SETTING_P1_BLOW, "A", KEY_A, -1, false},
    {"a_game_key", SETTING_P1_BLOW, "P", KEY_P, SETTING_PAUSE, false},
    {"game_key_on_a_players", SETTING_MUTE, "W", KEY_W, SETTING_P2_JUMP, false},
    {"the_menu_key", SETTING_P2_LEFT, "F1", KEY_F1, -1, true},
    {"mute_on_a_menu_key", SETTING_MUTE, "SPACE", KEY_SPACE, -1, true},
    {"same_players_button", SETTING_P1_PAD_BLOW, "1", 1, SETTING_P1_PAD_JUMP, false},
    {"the_pause_button", SETTING_P2_PAD_JUMP, "7", 7, SETTING_PAD_PAUSE, false},
    {"a_free_button", SETTING_P2_PAD_JUMP, "3", 3, -1, false},
};

TEST(MenuOneMeaning, OptionsRefuseWhatTheReaderRefuses) {
    for (const ClashCase &c : clash_cases) {
        use_settings("");
        SettingsClash clash = settings_clash(c.id, c.value_code);
        EXPECT_EQ(clash.other, c.other) << c.name;
        EXPECT_EQ(clash.what != nullptr, c.screen_key) << c.name;
        const SettingRow &row = settings_rows[c.id];
        testing::internal::CaptureStderr();
        use_settings(std::string("[") + row.section + "]\n" + row.key + " = " + c.value + "\n");
        testing::internal::GetCapturedStderr();
        bool refused = c.other >= 0 || c.screen_key;
        EXPECT_EQ(settings_number(c.id) == c.value_code, !refused) << c.name << ": the reader";
        if (c.other >= 0) {
            EXPECT_NE(menu_options_command_name(c.other), nullptr) << c.name;
        }
    }
    use_settings("");
}

// --- the options page ----------------------------------------------------------------------

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class MenuOptions : public RoundFixture {
  protected:
    void TearDown() override {
        use_settings("");
        controls_take_settings();
        RoundFixture::TearDown();
    }
    // From the menu's first entry down to OPTIONS, then down `rows` rows.
    void open_options(int rows) {
        menu_screen.enter();
        tick_each({MENU_DOWN, MENU_DOWN, MOVE_CHOOSE});
        for (int i = 0; i < rows; i++) menu_screen.tick(moving(MENU_DOWN));
    }
};

const char *const FILE_TEXT = "# my settings\r\n[keys]\r\np1_blow = RSHIFT\r\n\r\n[sound]\r\n"
                              "digi_card = 0\r\nmine = 1";

// Player one's blow (the fifth row) set to Space by pressing it: the players have it at
// once, and leaving writes that entry and keeps every other byte of the file.
TEST_F(MenuOptions, KeyTakenByPressingItAndWrittenOnLeaving) {
    ScratchDir dir;
    dir.write("settings.ini", FILE_TEXT);
    use_settings(FILE_TEXT);
    open_options(4);
    menu_screen.tick(moving(MOVE_CHOOSE));
    menu_screen.tick(key_press(KEY_SPACE));
    EXPECT_EQ(players[0].key_fire, KEY_SPACE) << "at once";
    EXPECT_EQ(contents(dir.file("settings.ini")), FILE_TEXT) << "nothing written before leaving";
    menu_screen.tick(key_press(KEY_ESC));
    EXPECT_EQ(
        contents(dir.file("settings.ini")),
        "# my settings\r\n[keys]\r\np1_blow = SPACE\r\n\r\n[sound]\r\ndigi_card = 0\r\nmine = 1");
    EXPECT_EQ(menu_screen.done(), 0) << "back on the menu's first page";
    menu_screen.tick(key_press(KEY_ESC));
    EXPECT_EQ(menu_screen.done(), MENU_TO_TITLE);
    menu_screen.leave();
}

// A taken key is refused and the page waits on; Esc then keeps the old key. Nothing
// changed, nothing is written.
TEST_F(MenuOptions, TakenKeyRefusedEscKeepsTheOldOne) {
    ScratchDir dir;
    open_options(4);
    menu_screen.tick(moving(MOVE_CHOOSE));
    menu_screen.tick(key_press(KEY_UP)); // player one's jump
    EXPECT_EQ(players[0].key_fire, KEY_RSHIFT);
    menu_screen.tick(key_press(KEY_ESC));
    EXPECT_EQ(players[0].key_fire, KEY_RSHIFT);
    EXPECT_EQ(menu_screen.done(), 0) << "Esc while waiting stays on the page";
    menu_screen.tick(key_press(KEY_ESC));
    menu_screen.leave();
    EXPECT_NE(access(dir.file("settings.ini").c_str(), F_OK), 0) << "no file made for nothing";
}

// A pad alone leaves a key's row waiting for a key with its button 1.
TEST_F(MenuOptions, PadButtonOneLeavesTheWaitForAKey) {
    ScratchDir dir;
    open_options(4);
    menu_screen.tick(moving(MOVE_CHOOSE));
    EXPECT_TRUE(menu_options_typing()) << "waiting for a key";
    TickCommands back = {};
    back.pad_pressed[1] = 1u << MENU_PAD_BACK;
    menu_screen.tick(back);
    EXPECT_FALSE(menu_options_typing());
    EXPECT_EQ(players[0].key_fire, KEY_RSHIFT);
    menu_screen.leave();
}

// A file that cannot be written: one line on stderr, and the choice holds for the run.
TEST_F(MenuOptions, UnwritableFileIsOneLineAndTheChoiceHolds) {
    ScratchDir dir;
    dir.write("settings.ini/in-the-way", ""); // a folder where the file should be
    open_options(4);
    menu_screen.tick(moving(MOVE_CHOOSE));
    menu_screen.tick(key_press(KEY_SPACE));
    testing::internal::CaptureStderr();
    menu_screen.tick(key_press(KEY_ESC));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
    EXPECT_NE(menu_options_note(), nullptr);
    EXPECT_EQ(players[0].key_fire, KEY_SPACE);
    // Once the file can be written, the next visit writes what it still lacks.
    ASSERT_EQ(system(("rm -r '" + dir.file("settings.ini") + "'").c_str()), 0);
    tick_each({MOVE_CHOOSE, MOVE_BACK}); // OPTIONS, back
    EXPECT_EQ(menu_options_note(), nullptr);
    EXPECT_EQ(contents(dir.file("settings.ini")), "[keys]\np1_blow = SPACE\n");
    menu_screen.leave();
}

// The display's rows: the window's size steps through the whole multiples of 320x200
// that fit the desktop (1920x1080: five) and is taken on leaving; Super2xSaI at once.
TEST_F(MenuOptions, WindowSizeOnLeavingSuper2xSaIAtOnce) {
    ScratchDir dir;
    BITMAP *saved_screen = screen;
    hooks.set_gfx_mode = fake_set_gfx_mode;
    hooks.desktop_size = [](int *w, int *h) {
        *w = 1920, *h = 1080;
        return 0;
    };
    hooks.window_manager_answers = [] { return false; };
    display_setup(768, 544, FLAG_WINDOW, "settings.ini");
    open_options(19); // the KEYS' eighteen rows, then DISPLAY's first two
    struct {
        unsigned move;
        int width, height;
    } steps[] = {{MENU_LEFT, 640, 400},  {MENU_LEFT, 320, 200},  {MENU_LEFT, 1600, 1000},
                 {MENU_RIGHT, 320, 200}, {MENU_RIGHT, 640, 400}, {MENU_RIGHT, 960, 600}};
    for (const auto &st : steps) {
        menu_screen.tick(moving(st.move));
        EXPECT_EQ(settings_number(SETTING_GFX_WIDTH), st.width);
        EXPECT_EQ(settings_number(SETTING_GFX_HEIGHT), st.height);
    }
    EXPECT_EQ(screen->w, 768) << "the window keeps its size until OPTIONS is left";
    menu_screen.tick(moving(MENU_DOWN));
    menu_screen.tick(moving(MENU_DOWN)); // SUPER2XSAI
    menu_screen.tick(moving(MOVE_CHOOSE));
    EXPECT_EQ(display_mode & DISPLAY_2XSAI, DISPLAY_2XSAI) << "Super2xSaI at once";
    menu_screen.tick(key_press(KEY_ESC));
    EXPECT_EQ(screen->w, 960);
    EXPECT_EQ(screen->h, 600);
    EXPECT_EQ(contents(dir.file("settings.ini")), "[gfx]\n2xSAI = 1\nheight = 600\nwidth = 960\n");
    menu_screen.leave();
    display_release();
    screen = saved_screen;
    fake_gfx_release();
    hooks_restore();
}

// Every page's texts stay within the 320x200 picture, with the longest key names the
// settings can give: drawn on a larger bitmap, nothing lands beyond it.
TEST_F(MenuOptions, EveryPageFitsThePicture) {
    ScratchDir dir;
    dir.write(MENU_JOINS_FILE, std::string(250, 'a') + "\n");
    use_settings("[keys]\np1_left = BACKSLASH2\np2_right = CLOSEBRACE\npause = EQUALS_PAD\n"
                 "mute = CIRCUMFLEX\nfullscreen = BACKSLASH\np1_pad_jump = 31\n");
    controls_take_settings();
    BITMAP *big = create_bitmap(LOGICAL_W + 100, LOGICAL_H + 40);
    auto fits = [&](const char *page) {
        clear_bitmap(big);
        menu_screen.draw(big);
        for (int y = 0; y < big->h; y++)
            for (int x = 0; x < big->w; x++) {
                if (x >= LOGICAL_W || y >= LOGICAL_H) {
                    ASSERT_EQ(getpixel(big, x, y), 0) << page << " at " << x << ", " << y;
                }
            }
    };
    menu_screen.enter();
    fits("the menu");
    tick_each({MENU_DOWN, MOVE_CHOOSE});
    fits("CONTROLS");
    tick_each({MOVE_BACK, MENU_DOWN, MOVE_CHOOSE});
    for (int row = 0; row < menu_options_rows(); row++) {
        fits("OPTIONS");
        menu_screen.tick(moving(MENU_DOWN));
    }
    menu_screen.tick(moving(MOVE_CHOOSE)); // round past the last row, on a key's: waiting
    fits("OPTIONS waiting for a key");
    menu_screen.tick(key_press(KEY_UP)); // refused, named
    fits("OPTIONS refusing a key");
    menu_screen.tick(key_press(KEY_ESC));
    menu_screen.tick(key_press(KEY_ESC));
    tick_each({MENU_DOWN, MOVE_CHOOSE, MENU_DOWN, MOVE_CHOOSE});
    fits("JOIN A GAME with a long address");
    menu_screen.tick(typing("::\r"));
    fits("JOIN A GAME refusing an address");
    menu_screen.leave();
    destroy_bitmap(big);
}

// --- the join line -------------------------------------------------------------------------

TEST_F(MenuOptions, JoinLineRefusesWhatJoinRefusesAndKeepsTheLastFive) {
    ScratchDir dir;
    dir.write(MENU_JOINS_FILE, "a.lan\nnot an address\nb.lan:7\nc\nd\ne\nf\n");
    Joins joins;
    joins_read(&joins, MENU_JOINS_FILE);
    ASSERT_EQ(joins.count, 5) << "a bad line skipped, five kept";
    EXPECT_STREQ(joins.address[1], "b.lan:7");
    menu_screen.enter();
    tick_each({MENU_DOWN, MENU_DOWN, MENU_DOWN, MOVE_CHOOSE, MENU_DOWN, MOVE_CHOOSE});
    // The line starts with the last address joined; Up and Down pick another.
    menu_screen.tick(typing("\b\b\b\b\b"));
    menu_screen.tick(typing("x:0\r"));
    EXPECT_EQ(menu_screen.done(), 0) << "port 0 is refused, as --join refuses it";
    menu_screen.tick(typing("\b"));
    menu_screen.tick(typing("99\r"));
    EXPECT_EQ(menu_screen.done(), MENU_TO_JOIN);
    EXPECT_STREQ(menu_join_target(), "x:99");
    EXPECT_STREQ(menu_join_host(), "x");
    EXPECT_EQ(menu_join_port(), 99);
    menu_screen.leave();
    joins_read(&joins, MENU_JOINS_FILE);
    ASSERT_EQ(joins.count, 5);
    EXPECT_STREQ(joins.address[0], "x:99");
    EXPECT_STREQ(joins.address[1], "a.lan");
    EXPECT_STREQ(joins.address[4], "d") << "the oldest goes";
}

// WATCH A GAME is the same line, leading to a watcher's seat at the address typed.
TEST_F(MenuOptions, WatchLineLeadsToTheWatchersSeat) {
    ScratchDir dir;
    menu_screen.enter();
    tick_each({MENU_DOWN, MENU_DOWN, MENU_DOWN, MOVE_CHOOSE, MENU_DOWN, MENU_DOWN, MOVE_CHOOSE});
    for (const char *piece : {"host", ".lan", ":0\r"}) menu_screen.tick(typing(piece));
    EXPECT_EQ(menu_screen.done(), 0) << "port 0 is refused, as --watch refuses it";
    menu_screen.tick(typing("\b"));
    menu_screen.tick(typing("7\r"));
    EXPECT_EQ(menu_screen.done(), MENU_TO_WATCH_GAME);
    EXPECT_STREQ(menu_join_host(), "host.lan");
    EXPECT_EQ(menu_join_port(), 7);
    menu_screen.leave();
}

// --- the recorded rounds ---------------------------------------------------------------

// A kept round of `ticks` ticks by `players` players, written as the game writes one.
void write_kept(const std::string &name, int players, int ticks) {
    RecordHeader header = {};
    header.players = players;
    header.round = 1;
    RecordWriter *w = record_begin((std::string(KEPT_ROUNDS_FOLDER) + "/" + name).c_str(), header);
    ASSERT_NE(w, nullptr);
    for (int t = 0; t < ticks; t++) record_tick(w, TickCommands{}, 0);
    ASSERT_TRUE(record_finish(w, 0));
}

// Newest first, by the minute and then the number within it, one a line: when, how,
// how many players, how long; a file that is no whole recording says so, and other
// files are no kept rounds.
TEST_F(MenuOptions, RecordedRoundsNewestFirstDeleteTwiceRemovesOne) {
    ScratchDir dir;
    dir.write("rounds/notes.txt", "mine");
    dir.write("rounds/2027-01-05-0000-one-keyboard.rec", "junk");
    write_kept("2027-01-04-0019-one-keyboard.rec", 1, 3600);
    write_kept("2027-01-04-0019-two-machines-2.rec", 2, 90);
    write_kept("2027-01-04-0019-one-keyboard-10.rec", 2, 61 * 60 * 60);
    write_kept("2027-01-03-2359-one-keyboard.rec", 2, 60);
    rounds_page_enter();
    const char *want[] = {
        "2027-01-05 00:00 ONE KEYBOARD UNREADABLE", "2027-01-04 00:19 ONE KEYBOARD 2P 61:00",
        "2027-01-04 00:19 TWO MACHINES 2P 0:01", "2027-01-04 00:19 ONE KEYBOARD 1P 1:00",
        "2027-01-03 23:59 ONE KEYBOARD 2P 0:01"};
    ASSERT_EQ(rounds_page_count(), 5);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(rounds_page_row(i), want[i]) << i;
    bool left = false, watch = false;
    rounds_page_tick(moving(MENU_DOWN), &left, &watch);
    rounds_page_tick(moving(MOVE_DELETE), &left, &watch);
    EXPECT_EQ(rounds_page_count(), 5) << "one Delete asks again";
    rounds_page_tick(moving(MENU_DOWN), &left, &watch);
    rounds_page_tick(moving(MOVE_DELETE), &left, &watch);
    EXPECT_EQ(rounds_page_count(), 5) << "moving on forgets the first Delete";
    rounds_page_tick(moving(MOVE_DELETE), &left, &watch);
    ASSERT_EQ(rounds_page_count(), 4);
    EXPECT_NE(access(dir.file("rounds/2027-01-04-0019-two-machines-2.rec").c_str(), F_OK), 0);
    EXPECT_STREQ(rounds_page_row(2), want[3]) << "the cursor's row went, the rest stay";
    EXPECT_FALSE(left || watch);
    rounds_page_tick(key_press(KEY_ESC), &left, &watch);
    EXPECT_TRUE(left);
}

TEST_F(MenuOptions, NoRoundsKeptIsAnEmptyList) {
    ScratchDir dir;
    rounds_page_enter();
    EXPECT_EQ(rounds_page_count(), 0);
    bool left = false, watch = false;
    rounds_page_tick(moving(MOVE_CHOOSE), &left, &watch);
    rounds_page_tick(moving(MOVE_DELETE), &left, &watch);
    EXPECT_FALSE(watch);
}

} // namespace

// commands.cpp -- the tick's commands, read once a tick from the keys and pads
#include "game/commands.h"

#include <atomic>

#include "display/desktop.h"
#include "display/display.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"

// The game commands held at the last read, for telling a press from a hold.
static unsigned held_before = 0;

// The library keeps no held state for the Pause key: each press flips key[KEY_PAUSE]
// and its release is not reported. So that key counts by its flips, each one a press.
static bool pause_key_before = false;

// The pads' buttons and sticks at the last read: a button held when a screen comes up
// counts only once let go and pressed again.
static unsigned buttons_before[CONTROLS_PADS] = {};
static unsigned stick_before[CONTROLS_PADS] = {};

// The keys down at the last read: a press of one of them is an auto-repeat (or its
// hold), not a fresh key for the menu.
static bool down_before[KEY_MAX] = {};

// Presses since the last read, one entry a scancode, written by the keyboard thread: a
// key tapped between two ticks is down at neither, yet it was pressed.
enum { PRESS_SEEN = 1, PRESS_WITH_ALT = 2 };
static std::atomic<unsigned char> key_presses[KEY_MAX];

// The choices typed since the last read (MENU_ONE, MENU_TWO), written by the keyboard
// thread. The credits take the character a key types, not the key: the keypad's 1 and
// 2 with Num Lock and a layout that types digits with Shift choose as typed, and Shift+1
// on a layout where it types '!' chooses nothing.
static std::atomic<unsigned> typed_choices{0};

// The characters typed since the last read, for a line a screen takes (an address to
// join, a number): a ring the keyboard thread fills and commands_read empties, the only
// one of each; what comes while it is full is dropped.
enum { TYPED_RING = 64 };
static std::atomic<unsigned char> typed_ring[TYPED_RING];
static std::atomic<unsigned> typed_head{0}, typed_tail{0};

static void typed_put(int character) {
    bool line_character =
        (character >= 0x20 && character < 0x7f) || character == '\b' || character == '\r';
    const unsigned head = typed_head.load(std::memory_order_relaxed);
    if (!line_character || head - typed_tail.load(std::memory_order_acquire) >= TYPED_RING) return;
    typed_ring[head % TYPED_RING].store(static_cast<unsigned char>(character));
    typed_head.store(head + 1, std::memory_order_release);
}

static bool alt_held() {
    return key[KEY_ALT] || key[KEY_ALTGR];
}

static int set_key(const CommandRow &row) {
    return row.game_key == COMMAND_NO_SETTING ? 0 : settings_number(SettingId(row.game_key));
}

// Whether a key pressed with or without Alt is one of a game command's: its own key, or
// the fixed second key with Alt as the row asks. Enter without Alt is nobody's command.
static bool game_key_is(const CommandRow &row, int scancode, bool alt) {
    if (scancode == set_key(row)) return true;
    return row.fixed_key && scancode == row.fixed_key && (!row.fixed_needs_alt || alt);
}

// While the player types a line, the keys that type (letters, digits, the keypad's
// digits and the punctuation from ~ to Space) are the line's: a game command on one of
// them (mute on M, say) waits until the line is done. F11, Pause and Esc still act.
static bool typing = false;

void commands_typing(bool on) {
    typing = on;
}

static bool typed_key(int scancode) {
    return typing && ((scancode > 0 && scancode < KEY_F1) ||
                      (scancode >= KEY_TILDE && scancode <= KEY_SPACE));
}

static bool game_row_held(const CommandRow &row) {
    int own = set_key(row);
    if (own && own != KEY_PAUSE && key[own] && !typed_key(own)) return true;
    if (row.fixed_key && row.fixed_key != KEY_PAUSE && key[row.fixed_key] &&
        !typed_key(row.fixed_key) && (!row.fixed_needs_alt || alt_held()))
        return true;
    if (row.game_button == COMMAND_NO_SETTING) return false;
    int button = settings_number(SettingId(row.game_button));
    for (int pad = 0; pad < CONTROLS_PADS; pad++)
        if (controls_pad_buttons(pad) & (1u << button)) return true;
    return false;
}

static bool game_row_uses(const CommandRow &row, int scancode) {
    return set_key(row) == scancode || row.fixed_key == scancode;
}

// A switch between the window and full screen moves the keyboard's focus away and
// back (under a window manager above all), and the library's X driver then reports
// the keys still held as pressed anew, often Enter before Alt. Within this time after
// a switch a press of the switch's keys is that same press come back: it neither
// switches again nor reaches a screen. A player's next switch comes later than this.
enum { SWITCH_ECHO_MS = 300 };
static std::atomic<long long> switched_at_ms{-1}; // -1 before the first switch

// The window getting the focus back (at the end of a switch, often later than the
// switch itself under a window manager) re-delivers the keys held as well.
static bool within_echo(long long now, long long since_ms) {
    return since_ms >= 0 && now - since_ms >= 0 && now - since_ms < SWITCH_ECHO_MS;
}

static bool switch_echo() {
    long long now = hooks.now_ms();
    return within_echo(now, switched_at_ms.load()) ||
           within_echo(now, display_focus_back_ms.load());
}

// What a key pressed between two reads asks of the game's commands and of the screens.
struct KeyPress {
    unsigned pressed; // COMMAND_ bits
    unsigned menu;    // MENU_ bits
    unsigned moves;   // MOVE_ bits
};

// The screens' keys besides "any key": each row a key and what it chooses.
struct MenuKey {
    int scancode;
    unsigned menu;
};
static const MenuKey menu_keys[] = {
    {KEY_ENTER, MENU_SKIP}, {KEY_SPACE, MENU_SKIP}, {KEY_LEFT, MENU_LEFT}, {KEY_RIGHT, MENU_RIGHT},
    {KEY_UP, MENU_UP},      {KEY_DOWN, MENU_DOWN},  {KEY_STOP, MENU_STEP},
};

// The characters that choose on the credits screen.
struct MenuCharacter {
    int character;
    unsigned menu;
};
static const MenuCharacter menu_characters[] = {
    {'1', MENU_ONE},
    {'2', MENU_TWO},
};

// The menu's keys: each row a key and where it moves.
static const struct {
    int scancode;
    unsigned moves;
} move_keys[] = {
    {KEY_ENTER, MOVE_CHOOSE},   {KEY_ENTER_PAD, MOVE_CHOOSE}, {KEY_SPACE, MOVE_CHOOSE},
    {KEY_BACKSPACE, MOVE_BACK}, {KEY_DEL, MOVE_DELETE},
};

static KeyPress key_press_means(int scancode, bool alt) {
    KeyPress p = {0, 0, 0};
    // Just after a switch its keys are its echo, with or without Alt.
    bool echo = switch_echo();
    for (const CommandRow &row : command_rows) {
        if (row.owner != COMMAND_OF_GAME || scancode == KEY_PAUSE || typed_key(scancode)) continue;
        bool as_echo = echo && row.bit == COMMAND_FULLSCREEN;
        if (game_key_is(row, scancode, alt || as_echo)) {
            // Mute and full screen are nobody's choice on a screen; pause and leave
            // are also keys like any other there, Esc excepted.
            if (row.bit & (COMMAND_MUTE | COMMAND_FULLSCREEN)) {
                if (!as_echo) p.pressed |= row.bit;
                return p;
            }
            p.pressed |= row.bit;
        }
    }
    if (scancode == KEY_ESC) return p;
    for (const auto &m : move_keys)
        if (m.scancode == scancode) p.moves |= m.moves;
    // The menu's key opens the menu and does nothing else.
    if (scancode == COMMANDS_MENU_KEY) {
        p.menu |= MENU_OPEN;
        return p;
    }
    // Each player's blow and jump keys go on whatever they are; Shift or Ctrl alone
    // go on only as somebody's key.
    bool players_key = false;
    for (const Player &player : players) {
        if (scancode == player.key_fire) p.menu |= MENU_GO_ON | MENU_SKIP;
        if (scancode == player.key_fire || scancode == player.key_up) players_key = true;
    }
    if (!players_key && scancode >= KEY_MODIFIERS) return p;
    p.menu |= MENU_GO_ON;
    for (const MenuKey &m : menu_keys)
        if (m.scancode == scancode) p.menu |= m.menu;
    return p;
}

void commands_key_pressed(int scancode, bool alt) {
    if (scancode <= 0 || scancode >= KEY_MAX) return;
    key_presses[scancode].fetch_or(PRESS_SEEN | (alt ? PRESS_WITH_ALT : 0));
}

void commands_key_typed(int character) {
    for (const MenuCharacter &m : menu_characters)
        if (m.character == character) typed_choices.fetch_or(m.menu);
    typed_put(character);
}

// Called by the library's keyboard thread with the character each press types (0 for
// none); nothing reads the library's key buffer, so nothing is put there.
static int keyboard_typed(int character, int *scancode) {
    commands_key_typed(character);
    *scancode = 0;
    return 0;
}

// Called by the library's keyboard thread for every press and release; a release has
// the top bit set. Alt is already marked in key[] when the key it modifies comes.
static void keyboard_event(int scancode) {
    if (scancode & 0x80) return;
    commands_key_pressed(scancode, alt_held());
}

void commands_install() {
    keyboard_lowlevel_callback = keyboard_event;
    keyboard_ucallback = keyboard_typed;
}

void commands_forget() {
    for (auto &p : key_presses) p.store(0);
    typed_choices.store(0);
    held_before = 0;
    pause_key_before = key[KEY_PAUSE] != 0;
    for (int pad = 0; pad < CONTROLS_PADS; pad++) {
        buttons_before[pad] = controls_pad_buttons(pad);
        stick_before[pad] = controls_pad_stick(pad);
    }
    for (int code = 0; code < KEY_MAX; code++) down_before[code] = key[code] != 0;
    typed_tail.store(typed_head.load());
}

// The pads' fresh presses: any button but Back goes on, the first pad's asks for one
// player and the second pad's for two; buttons 0 and 1 choose and go back in the menu,
// Back opens it, and the stick moves in it.
static unsigned pad_menu(unsigned pressed[CONTROLS_PADS], unsigned *moves) {
    static const unsigned pad_choice[CONTROLS_PADS] = {MENU_ONE, MENU_TWO};
    static const struct {
        unsigned ask, menu;
    } stick_moves[] = {{ASK_JUMP, MENU_UP},
                       {ASK_LAUGH, MENU_DOWN},
                       {ASK_LEFT, MENU_LEFT},
                       {ASK_RIGHT, MENU_RIGHT}};
    unsigned menu = 0;
    for (int pad = 0; pad < CONTROLS_PADS; pad++) {
        unsigned now = controls_pad_buttons(pad);
        unsigned fresh = now & ~buttons_before[pad];
        pressed[pad] = fresh;
        if (fresh) menu |= pad_choice[pad];
        if (fresh & ~(1u << MENU_PAD_OPEN)) menu |= MENU_GO_ON;
        if (fresh & (1u << MENU_PAD_OPEN)) menu |= MENU_OPEN;
        if (fresh & (1u << MENU_PAD_CHOOSE)) *moves |= MOVE_CHOOSE;
        if (fresh & (1u << MENU_PAD_BACK)) *moves |= MOVE_BACK;
        buttons_before[pad] = now;
        unsigned stick = controls_pad_stick(pad);
        for (const auto &m : stick_moves)
            if (stick & m.ask & ~stick_before[pad]) menu |= m.menu;
        stick_before[pad] = stick;
    }
    return menu;
}

// What was typed since the last read, for a line a screen takes: printable
// characters, Backspace and Enter. The rest waits in the ring for the next read.
static void read_typed(char typed[COMMANDS_TYPED_MOST]) {
    int n = 0;
    unsigned tail = typed_tail.load(std::memory_order_relaxed);
    const unsigned head = typed_head.load(std::memory_order_acquire);
    while (n < COMMANDS_TYPED_MOST - 1 && tail != head)
        typed[n++] = static_cast<char>(typed_ring[tail++ % TYPED_RING].load());
    typed_tail.store(tail, std::memory_order_release);
    typed[n] = 0;
}

// The keys that made a switch, once the keyboard is let go of. A switch moves the
// focus, and a release that went to another window meanwhile (the press came while the
// window was not focused, under a window manager started after the game, say) would
// leave the key held for good, so that its next press changed nothing. Looked at after
// each switch until those keys read released.
static bool switch_keys_after_switch = false;

static void release_switch_keys_let_go() {
    if (!switch_keys_after_switch) return;
    bool held = false;
    for (const CommandRow &row : command_rows) {
        if (row.owner != COMMAND_OF_GAME || row.bit != COMMAND_FULLSCREEN) continue;
        int keys[] = {set_key(row), row.fixed_key, row.fixed_needs_alt ? KEY_ALT : 0,
                      row.fixed_needs_alt ? KEY_ALTGR : 0};
        desktop_release_keys_let_go(keys, sizeof keys / sizeof *keys);
        for (int code : keys) held = held || (code > 0 && key[code]);
    }
    switch_keys_after_switch = held;
}

TickCommands commands_read() {
    controls_poll();
    release_switch_keys_let_go();
    TickCommands c = {};
    for (int i = 0; i < CONTROLS_PADS; i++) c.asked[i] = controls_asked(&players[i]);
    for (const CommandRow &row : command_rows)
        if (row.owner == COMMAND_OF_GAME && game_row_held(row)) c.held |= row.bit;
    c.pressed = c.held & ~held_before;
    bool pause_key = key[KEY_PAUSE] != 0;
    if (pause_key != pause_key_before)
        for (const CommandRow &row : command_rows)
            if (row.owner == COMMAND_OF_GAME && game_row_uses(row, KEY_PAUSE)) c.pressed |= row.bit;
    pause_key_before = pause_key;
    // A command key's press counts here only when its key is not down now: one down
    // now is told by its hold (and its auto-repeats, which come as presses, are none).
    // One pressed just after the keys were looked at counts now, as a tap, and its
    // hold at the next read is then no new press.
    unsigned tapped = 0;
    for (int code = 1; code < KEY_MAX; code++) {
        unsigned char seen = key_presses[code].exchange(0);
        if (!seen) continue;
        KeyPress p = key_press_means(code, seen & PRESS_WITH_ALT);
        tapped |= p.pressed & ~c.held;
        c.menu |= p.menu;
        c.moves |= p.moves;
        if (!c.fresh_key && !down_before[code]) c.fresh_key = code;
    }
    for (int code = 0; code < KEY_MAX; code++) down_before[code] = key[code] != 0;
    c.pressed |= tapped;
    c.menu |= typed_choices.exchange(0);
    held_before = c.held | tapped;
    // An Esc tapped between two reads leaves as one held at the read would.
    c.held |= c.pressed & COMMAND_LEAVE;
    c.menu |= pad_menu(c.pad_pressed, &c.moves);
    read_typed(c.typed);
    return c;
}

void commands_apply(const TickCommands &c) {
    if (c.pressed & COMMAND_MUTE) sound_toggle_mute();
    if ((c.pressed & COMMAND_FULLSCREEN) && !switch_echo()) {
        // Counted from the switch's start, for echoes during it, and again from its
        // end: the focus comes back once the new display is up.
        switched_at_ms.store(hooks.now_ms());
        display_toggle_fullscreen();
        switched_at_ms.store(hooks.now_ms());
        switch_keys_after_switch = true;
    }
}

// commands.cpp -- the tick's commands read once from the keys and pads, and the screens'
// wait for a key or a pad button
#include "game/commands.h"

#include <atomic>

#include "display/desktop.h"
#include "display/display.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"

// The game commands held at the last read, for telling a press from a hold.
static unsigned held_before = 0;

// The library keeps no held state for the Pause key: each press flips key[KEY_PAUSE]
// and its release is not reported. So that key counts by its flips, each one a press.
static bool pause_key_before = false;

static bool alt_held() {
    return key[KEY_ALT] || key[KEY_ALTGR];
}

// Whether a key is one of a game command's: its own key, or the fixed second key with
// Alt as the row asks. Enter without Alt is nobody's command.
static int set_key(const CommandRow &row) {
    return row.game_key == COMMAND_NO_SETTING ? 0 : settings_number(SettingId(row.game_key));
}

static bool game_key_is(const CommandRow &row, int scancode, bool alt) {
    if (scancode == set_key(row)) return true;
    return row.fixed_key && scancode == row.fixed_key && (!row.fixed_needs_alt || alt);
}

static bool game_row_uses(const CommandRow &row, int scancode) {
    return set_key(row) == scancode || row.fixed_key == scancode;
}

static bool game_row_held(const CommandRow &row) {
    int own = set_key(row);
    if (own && own != KEY_PAUSE && key[own]) return true;
    if (row.fixed_key && row.fixed_key != KEY_PAUSE && key[row.fixed_key] &&
        (!row.fixed_needs_alt || alt_held()))
        return true;
    if (row.game_button == COMMAND_NO_SETTING) return false;
    int button = settings_number(SettingId(row.game_button));
    for (int pad = 0; pad < CONTROLS_PADS; pad++)
        if (controls_pad_buttons(pad) & (1u << button)) return true;
    return false;
}

TickCommands commands_read() {
    controls_poll();
    TickCommands c = {};
    for (int i = 0; i < CONTROLS_PADS; i++) c.asked[i] = controls_asked(&players[i]);
    for (const CommandRow &row : command_rows)
        if (row.owner == COMMAND_OF_GAME && game_row_held(row)) c.held |= row.bit;
    c.pressed = c.held & ~held_before;
    held_before = c.held;
    bool pause_key = key[KEY_PAUSE] != 0;
    if (pause_key != pause_key_before)
        for (const CommandRow &row : command_rows)
            if (row.owner == COMMAND_OF_GAME && game_row_uses(row, KEY_PAUSE)) c.pressed |= row.bit;
    pause_key_before = pause_key;
    return c;
}

// A switch between the window and full screen moves the keyboard's focus away and
// back (under a window manager above all), and the library's X driver then reports
// the keys still held as pressed anew, often Enter before Alt. Within this time after
// a switch a press of the switch's keys is that same press come back: it neither
// switches again nor reaches a screen. A player's next switch comes later than this.
enum { SWITCH_ECHO_MS = 300 };
static std::atomic<long long> switched_at_ms{0};
static std::atomic<bool> switched{false};

static bool switch_echo() {
    long long since = hooks.now_ms() - switched_at_ms.load();
    return switched.load() && since >= 0 && since < SWITCH_ECHO_MS;
}

void commands_apply(const TickCommands &c) {
    if (c.pressed & COMMAND_MUTE) sound_toggle_mute();
    if ((c.pressed & COMMAND_FULLSCREEN) && !switch_echo()) {
        // Counted from the switch's start, for echoes during it, and again from its
        // end: the focus comes back once the new display is up.
        switched_at_ms.store(hooks.now_ms());
        switched.store(true);
        display_toggle_fullscreen();
        switched_at_ms.store(hooks.now_ms());
    }
}

int commands_filter_key(int readkey_value, bool alt) {
    int scancode = readkey_value >> 8;
    for (const CommandRow &row : command_rows) {
        if (row.owner != COMMAND_OF_GAME || !(row.bit & (COMMAND_MUTE | COMMAND_FULLSCREEN)))
            continue;
        // Just after a switch its keys are taken out with or without Alt.
        bool echo = row.bit == COMMAND_FULLSCREEN && switch_echo();
        if (game_key_is(row, scancode, alt || echo)) return 0;
    }
    return readkey_value;
}

// Called by the library's keyboard thread for each key bound for the buffer. Alt is
// already marked in key[] when the key it modifies comes.
static int keyboard_filter(int readkey_value) {
    return commands_filter_key(readkey_value, alt_held());
}

void commands_install() {
    keyboard_callback = keyboard_filter;
}

WatchedKeys commands_watch_players(bool jump) {
    WatchedKeys w = {};
    for (int i = 0; i < CONTROLS_PADS; i++) {
        w.codes[w.count++] = players[i].key_fire;
        if (jump) w.codes[w.count++] = players[i].key_up;
    }
    commands_watched_press(&w); // what is down now is no press
    return w;
}

int commands_watched_press(WatchedKeys *watched) {
    int pressed = 0;
    for (int i = 0; i < watched->count; i++) {
        int code = watched->codes[i];
        bool down = code > 0 && code < KEY_MAX && key[code];
        if (down && !watched->down[i] && !pressed) pressed = code;
        watched->down[i] = down;
    }
    return pressed;
}

// How often a waiting screen reads the pads and the close request: far below what a
// player notices, far above what costs anything.
enum { WAIT_POLL_MS = 5 };

ScreenPress commands_wait_press(WatchedKeys *watched) {
    unsigned held[CONTROLS_PADS];
    for (int pad = 0; pad < CONTROLS_PADS; pad++) held[pad] = controls_pad_buttons(pad);
    for (;;) {
        if (keypressed()) return {readkey(), -1};
        // With neither a keyboard nor a pad nothing can come: readkey then returns 0 at
        // once, and so does this wait.
        if (!keyboard_driver && !controls_pad_usable(0) && !controls_pad_usable(1))
            return {readkey(), -1};
        if (ending_requested()) return {0, -1}; // 0 is no screen's choice
        desktop_check_window(); // nothing else asks after the window while a screen waits
        if (int code = watched ? commands_watched_press(watched) : 0) return {code << 8, -1};
        // Reads the pads; mute and full screen work while a screen waits.
        commands_apply(commands_read());
        for (int pad = 0; pad < CONTROLS_PADS; pad++) {
            unsigned now = controls_pad_buttons(pad);
            bool pressed = now & ~held[pad];
            held[pad] = now;
            if (pressed) return {-1, pad};
        }
        hooks.rest(WAIT_POLL_MS);
    }
}

// menu_options.cpp -- the menu's OPTIONS page
//
// Each row is a setting of settings.ini: a key or a pad button, taken by pressing it;
// a choice stepped with Left and Right (or Enter); a number stepped the same way. What
// can change at once does; the window's size and scaling change on leaving, when what
// the player changed is written back to the file.
#include "screens/menu_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/palette.h"
#include "game/controls.h"
#include "media/sound.h"
#include "screens/menu_page.h"
#include "screens/typed_line.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"
#include "shell/settings_file.h"

enum OptionKind {
    OPTION_GROUP,  // a group's heading, never on the cursor
    OPTION_KEY,    // a key: Enter, then the key
    OPTION_BUTTON, // a pad button: Enter, then the button
    OPTION_FLAG,   // on or off, named by the row's two words
    OPTION_SIZE,   // the window's size, a whole multiple of 320x200 that fits the desktop
    OPTION_VOLUME, // 0 to 255, heard as it changes
    OPTION_NUMBER, // a number from `least` to `most`, typed or stepped
    OPTION_RESET,  // every row back to its default
};

struct OptionRow {
    const char *label;
    OptionKind kind;
    SettingId id;
    const char *command; // what the refusal of a taken key names; for a flag, its words
    const char *off_word, *on_word;
    int least, most, step;
};

// clang-format off
#define KEY(label, id, command) {label, OPTION_KEY, SETTING_##id, command, nullptr, nullptr, 0, 0, 0}
#define BUTTON(label, id, command) {label, OPTION_BUTTON, SETTING_##id, command, nullptr, nullptr, 0, 0, 0}
#define GROUP(label) {label, OPTION_GROUP, SETTING_COUNT, nullptr, nullptr, nullptr, 0, 0, 0}
static const OptionRow option_rows[] = {
    GROUP("KEYS"),
    KEY("P1 WALK LEFT",  P1_LEFT,  "PLAYER ONE'S WALK LEFT"),
    KEY("P1 WALK RIGHT", P1_RIGHT, "PLAYER ONE'S WALK RIGHT"),
    KEY("P1 JUMP",       P1_JUMP,  "PLAYER ONE'S JUMP"),
    KEY("P1 LAUGH",      P1_LAUGH, "PLAYER ONE'S LAUGH"),
    KEY("P1 BLOW",       P1_BLOW,  "PLAYER ONE'S BLOW"),
    KEY("P2 WALK LEFT",  P2_LEFT,  "PLAYER TWO'S WALK LEFT"),
    KEY("P2 WALK RIGHT", P2_RIGHT, "PLAYER TWO'S WALK RIGHT"),
    KEY("P2 JUMP",       P2_JUMP,  "PLAYER TWO'S JUMP"),
    KEY("P2 LAUGH",      P2_LAUGH, "PLAYER TWO'S LAUGH"),
    KEY("P2 BLOW",       P2_BLOW,  "PLAYER TWO'S BLOW"),
    KEY("PAUSE",         PAUSE,      "THE PAUSE"),
    KEY("MUTE",          MUTE,       "THE MUTE"),
    KEY("FULL SCREEN",   FULLSCREEN, "THE FULL SCREEN"),
    BUTTON("P1 PAD BLOW", P1_PAD_BLOW, "PLAYER ONE'S PAD BLOW"),
    BUTTON("P1 PAD JUMP", P1_PAD_JUMP, "PLAYER ONE'S PAD JUMP"),
    BUTTON("P2 PAD BLOW", P2_PAD_BLOW, "PLAYER TWO'S PAD BLOW"),
    BUTTON("P2 PAD JUMP", P2_PAD_JUMP, "PLAYER TWO'S PAD JUMP"),
    BUTTON("PAD PAUSE",   PAD_PAUSE,   "THE PAD PAUSE"),
    GROUP("DISPLAY"),
    {"SHOWN IN",    OPTION_FLAG, SETTING_GFX_WINDOW,  nullptr, "FULL SCREEN", "A WINDOW", 0, 0, 0},
    {"WINDOW SIZE", OPTION_SIZE, SETTING_GFX_WIDTH,   nullptr, nullptr, nullptr, 0, 0, 0},
    {"SCALING",     OPTION_FLAG, SETTING_GFX_STRETCH, nullptr, "WHOLE FACTOR", "STRETCHED", 0, 0, 0},
    {"SUPER2XSAI",  OPTION_FLAG, SETTING_GFX_2XSAI,   nullptr, "OFF", "ON", 0, 0, 0},
    {"FRAME CAP",   OPTION_FLAG, SETTING_GFX_FRAME_CAP, nullptr, "OFF", "ON", 0, 0, 0},
    GROUP("SOUND"),
    {"MUSIC VOLUME",   OPTION_VOLUME, SETTING_MUSIC_VOLUME,   nullptr, nullptr, nullptr, 0, 255, 15},
    {"EFFECTS VOLUME", OPTION_VOLUME, SETTING_EFFECTS_VOLUME, nullptr, nullptr, nullptr, 0, 255, 15},
    GROUP("NETWORK"),
    {"PORT",        OPTION_NUMBER, SETTING_NET_PORT,        nullptr, nullptr, nullptr, 1, 65535, 1},
    {"MODE",        OPTION_FLAG,   SETTING_NET_MODE,        nullptr, "ROLLBACK", "LOCKSTEP", 0, 0, 0},
    {"INPUT DELAY", OPTION_NUMBER, SETTING_NET_INPUT_DELAY, nullptr, "AUTO", nullptr, 0, 15, 1},
    {"RESET TO DEFAULTS", OPTION_RESET, SETTING_COUNT, nullptr, nullptr, nullptr, 0, 0, 0},
};
#undef KEY
#undef BUTTON
#undef GROUP
// clang-format on
enum { OPTION_ROWS = sizeof option_rows / sizeof option_rows[0] };

int menu_options_rows() {
    return OPTION_ROWS;
}

const char *menu_options_command_name(int id) {
    for (const OptionRow &r : option_rows)
        if (r.id == id && r.command) return r.command;
    return nullptr;
}

// What the page is doing: moving, waiting for a key or a button, or typing a number.
enum OptionsMode { MODE_MOVE, MODE_KEY, MODE_BUTTON, MODE_TYPE };

static int cursor = 1; // a row, never a group's heading
static OptionsMode mode = MODE_MOVE;
static TypedLine typed;
static std::string note; // the line under the rows
static MenuNote note_kind = MENU_NOTE_WAIT;
static std::string saved_note; // the line for the menu after leaving
// What each setting held when the page was entered, as the file writes it: the window
// changes on leaving when its size or scaling differ.
static std::string entered_with[SETTING_COUNT];

// --- what a row shows ------------------------------------------------------------------

// The sizes offered: whole multiples of 320x200 that fit the desktop (at least the
// first); the window's own size, when it is none of them, stays shown until changed.
static int size_multiples() {
    int w = 0, h = 0;
    if (hooks.desktop_size(&w, &h) != 0 || w < LOGICAL_W || h < LOGICAL_H) return 1;
    int k = w / LOGICAL_W < h / LOGICAL_H ? w / LOGICAL_W : h / LOGICAL_H;
    return k < 1 ? 1 : k;
}

static std::string row_value(const OptionRow &r) {
    int v = r.id < SETTING_COUNT ? settings_number(r.id) : 0;
    char text[48];
    switch (r.kind) {
    case OPTION_KEY:
        return menu_key_name(v);
    case OPTION_BUTTON:
        snprintf(text, sizeof text, "BUTTON %d", v);
        return text;
    case OPTION_FLAG:
        return v ? r.on_word : r.off_word;
    case OPTION_SIZE:
        snprintf(text, sizeof text, "%dX%d", settings_number(SETTING_GFX_WIDTH),
                 settings_number(SETTING_GFX_HEIGHT));
        return text;
    case OPTION_VOLUME:
    case OPTION_NUMBER:
        // A number whose 0 has a word of its own (the input delay's "auto") shows it.
        if (v == 0 && r.off_word) return r.off_word;
        snprintf(text, sizeof text, "%d", v);
        return text;
    default:
        return "";
    }
}

// --- carrying a change out -------------------------------------------------------------

static int gfx_flags() {
    return settings_gfx().flags;
}

// What changes at once: keys and buttons reach the players, the window goes full
// screen or back, Super2xSaI comes or goes, a volume is heard.
static void carry_out(const OptionRow &r) {
    switch (r.kind) {
    case OPTION_KEY:
    case OPTION_BUTTON:
        controls_take_settings();
        break;
    case OPTION_FLAG:
        if (r.id == SETTING_GFX_WINDOW && display_is_fullscreen() == (settings_number(r.id) != 0))
            display_toggle_fullscreen();
        if (r.id == SETTING_GFX_2XSAI) display_change(0, 0, gfx_flags(), false);
        break;
    case OPTION_VOLUME:
        if (r.id == SETTING_MUSIC_VOLUME) {
            sound_stop(SOUND_START);
            sound_play(SOUND_START, SOUND_PAN_CENTRE);
        } else {
            sound_play(SOUND_LAUGH, SOUND_PAN_CENTRE);
        }
        break;
    default:
        break;
    }
}

static void step_row(const OptionRow &r, int direction) {
    int v = settings_number(r.id);
    switch (r.kind) {
    case OPTION_FLAG:
        settings_set_number(r.id, !v);
        break;
    case OPTION_SIZE: {
        int most = size_multiples();
        int k = settings_number(SETTING_GFX_WIDTH) / LOGICAL_W;
        bool whole = settings_number(SETTING_GFX_WIDTH) == k * LOGICAL_W &&
                     settings_number(SETTING_GFX_HEIGHT) == k * LOGICAL_H;
        // From a size between two multiples, the next one up or the one below.
        int next = whole ? k + direction : direction > 0 ? k + 1 : k;
        next = next < 1 ? most : next > most ? 1 : next;
        settings_set_number(SETTING_GFX_WIDTH, next * LOGICAL_W);
        settings_set_number(SETTING_GFX_HEIGHT, next * LOGICAL_H);
        break;
    }
    case OPTION_VOLUME:
    case OPTION_NUMBER: {
        v += direction * r.step;
        settings_set_number(r.id, v < r.least ? r.least : v > r.most ? r.most : v);
        break;
    }
    default:
        return;
    }
    carry_out(r);
}

static void reset_all() {
    for (const OptionRow &r : option_rows) {
        if (r.id >= SETTING_COUNT) continue;
        settings_set_default(r.id);
        if (r.kind == OPTION_SIZE) settings_set_default(SETTING_GFX_HEIGHT);
        if (r.kind != OPTION_VOLUME) carry_out(r); // one sound, not two
    }
    note = "EVERY OPTION IS BACK TO ITS DEFAULT";
    note_kind = MENU_NOTE_WAIT;
}

// A key or button taken for the row, unless another command has it.
static void take_control(const OptionRow &r, int value) {
    SettingsClash clash = settings_clash(r.id, value);
    char text[120];
    std::string name =
        r.kind == OPTION_KEY ? menu_key_name(value) : "BUTTON " + std::to_string(value);
    if (clash.what) {
        snprintf(text, sizeof text, "%s IS %s", name.c_str(), clash.what);
    } else if (clash.other >= 0) {
        const char *other = menu_options_command_name(clash.other);
        snprintf(text, sizeof text, "%s IS %s ALREADY", name.c_str(), other ? other : "TAKEN");
    } else {
        settings_set_number(r.id, value);
        carry_out(r);
        mode = MODE_MOVE;
        note.clear();
        return;
    }
    note = text; // refused: the page waits for another one, or Esc
    note_kind = MENU_NOTE_REFUSAL;
}

// --- the page --------------------------------------------------------------------------

void menu_options_enter() {
    cursor = 1;
    mode = MODE_MOVE;
    note.clear();
    saved_note.clear();
    for (int id = 0; id < SETTING_COUNT; id++)
        entered_with[id] = settings_value_text(SettingId(id));
}

// On leaving: the window's size and scaling, then the entries that changed, written.
static void leave_page() {
    GfxSettings gfx = settings_gfx();
    if (entered_with[SETTING_GFX_WIDTH] != settings_value_text(SETTING_GFX_WIDTH) ||
        entered_with[SETTING_GFX_HEIGHT] != settings_value_text(SETTING_GFX_HEIGHT) ||
        entered_with[SETTING_GFX_STRETCH] != settings_value_text(SETTING_GFX_STRETCH))
        display_change(gfx.width, gfx.height, gfx.flags, true);
    // What differs from the file: what was changed now, and what a file that could not
    // be written before still lacks.
    std::vector<SettingsEdit> edits;
    for (int id = 0; id < SETTING_COUNT; id++)
        if (settings_changed(SettingId(id)))
            edits.push_back({settings_rows[id].section, settings_rows[id].key,
                             settings_value_text(SettingId(id))});
    if (edits.empty()) return;
    std::string why;
    if (settings_file_write("settings.ini", edits, &why)) {
        settings_mark_saved();
        return;
    }
    fprintf(stderr, "Pluffet: %s cannot be written (%s); the options hold until the game ends\n",
            settings_path().c_str(), why.c_str());
    saved_note = "SETTINGS.INI CANNOT BE WRITTEN: THE OPTIONS HOLD UNTIL THE GAME ENDS";
}

bool menu_options_typing() {
    return mode == MODE_KEY || mode == MODE_TYPE;
}

const char *menu_options_note() {
    return saved_note.empty() ? nullptr : saved_note.c_str();
}

static bool move_tick(const TickCommands &c, bool *left) {
    const OptionRow &r = option_rows[cursor];
    if (c.pressed & COMMAND_LEAVE || c.moves & MOVE_BACK) {
        leave_page();
        *left = true;
        return true;
    }
    int was = cursor;
    if (c.menu & (MENU_UP | MENU_DOWN)) {
        int step = c.menu & MENU_UP ? OPTION_ROWS - 1 : 1;
        do cursor = (cursor + step) % OPTION_ROWS;
        while (option_rows[cursor].kind == OPTION_GROUP);
        note.clear();
        return cursor != was;
    }
    if (c.menu & (MENU_LEFT | MENU_RIGHT)) {
        step_row(r, c.menu & MENU_LEFT ? -1 : 1);
        return true;
    }
    if (!(c.moves & MOVE_CHOOSE)) return false;
    switch (r.kind) {
    case OPTION_KEY:
        mode = MODE_KEY;
        note = "PRESS THE NEW KEY; ESC KEEPS THE OLD ONE";
        note_kind = MENU_NOTE_WAIT;
        break;
    case OPTION_BUTTON:
        mode = MODE_BUTTON;
        note = "PRESS THE NEW PAD BUTTON; ESC KEEPS THE OLD ONE";
        note_kind = MENU_NOTE_WAIT;
        break;
    case OPTION_NUMBER:
        mode = MODE_TYPE;
        typed_line_start(&typed, TYPED_DIGITS, 5, "");
        note = "TYPE THE NUMBER, ENTER TAKES IT, ESC KEEPS IT";
        note_kind = MENU_NOTE_WAIT;
        break;
    case OPTION_RESET:
        reset_all();
        break;
    default:
        step_row(r, 1);
        break;
    }
    return true;
}

static bool pad_back(const TickCommands &c) {
    return (c.pad_pressed[0] | c.pad_pressed[1]) & (1u << MENU_PAD_BACK);
}

bool menu_options_tick(const TickCommands &c, bool *left) {
    const OptionRow &r = option_rows[cursor];
    switch (mode) {
    case MODE_MOVE:
        return move_tick(c, left);
    case MODE_KEY:
        // Esc is never a player's key: it keeps the old one, as a pad's button 1 does
        // for a player with no keyboard at hand.
        if (c.fresh_key == KEY_ESC || c.pressed & COMMAND_LEAVE || pad_back(c)) break;
        if (!c.fresh_key) return false;
        take_control(r, c.fresh_key);
        return true;
    case MODE_BUTTON:
        if (c.pressed & COMMAND_LEAVE) break;
        for (unsigned pressed : c.pad_pressed)
            for (int b = 0; b < 32; b++)
                if (pressed & (1u << b)) {
                    take_control(r, b);
                    return true;
                }
        return false;
    case MODE_TYPE: {
        if (c.pressed & COMMAND_LEAVE || pad_back(c)) break;
        char before[TYPED_LINE_SIZE];
        snprintf(before, sizeof before, "%s", typed.text);
        if (!typed_line_take(&typed, c)) return strcmp(before, typed.text) != 0;
        int v = typed.text[0] ? atoi(typed.text) : -1;
        if (v < r.least || v > r.most) {
            char text[80];
            snprintf(text, sizeof text, "%.5s IS NO %s (%d TO %d)",
                     typed.text[0] ? typed.text : "NOTHING", r.label, r.least, r.most);
            note = text;
            note_kind = MENU_NOTE_REFUSAL;
            typed_line_start(&typed, TYPED_DIGITS, 5, "");
            return true;
        }
        settings_set_number(r.id, v);
        mode = MODE_MOVE;
        note.clear();
        return true;
    }
    }
    mode = MODE_MOVE;
    note.clear();
    return true;
}

enum { ROWS_Y = 32, ROW_STEP = 9, ROWS_SHOWN = 15, VALUE_X = 176 };

void menu_options_draw(BITMAP *frame) {
    menu_draw_heading(frame, "OPTIONS");
    // The rows shown scroll with the cursor, its group's heading above it when it can.
    int first = cursor - ROWS_SHOWN / 2;
    if (first > OPTION_ROWS - ROWS_SHOWN) first = OPTION_ROWS - ROWS_SHOWN;
    if (first < 0) first = 0;
    for (int i = first; i < OPTION_ROWS && i < first + ROWS_SHOWN; i++) {
        const OptionRow &r = option_rows[i];
        int y = ROWS_Y + ROW_STEP * (i - first);
        if (r.kind == OPTION_GROUP) {
            textout_ex(frame, game_font, r.label, 16, y, palette_colour(PALETTE_YELLOW), 0);
            continue;
        }
        bool on = i == cursor;
        int colour = palette_colour(on ? PALETTE_WHITE : PALETTE_PLAYER_TWO_CYAN);
        textprintf_ex(frame, game_font, 16, y, colour, 0, "%s%s", on ? ">" : " ", r.label);
        std::string value = row_value(r);
        if (on && mode == MODE_TYPE) value = std::string(typed.text) + "_";
        if (on && (mode == MODE_KEY || mode == MODE_BUTTON)) value = "?";
        textout_ex(frame, game_font, value.c_str(), VALUE_X, y, colour, 0);
    }
    if (note.empty())
        menu_draw_note(frame, "ARROWS CHANGE, ENTER SETS, ESC SAVES AND GOES BACK", MENU_NOTE_HINT);
    else
        menu_draw_note(frame, note.c_str(), note_kind);
}

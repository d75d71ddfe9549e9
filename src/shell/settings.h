// settings.h -- every setting of settings.ini in one table, read once at start-up
#pragma once

#include <string>

// How a setting's text becomes its value. Each kind has its reader and, where a value
// can be refused, the words that say why (settings.cpp, setting_kinds).
enum SettingKind {
    SETTING_NUMBER, // a whole number in C's notation, with nothing after it
    SETTING_FLAG,   // 1 for any value get_config_int reads as non-zero, negative too
    SETTING_TEXT,   // the text as written; none when missing and without a default
    SETTING_HOST,   // a text of letters, digits and . - _ : [ ] only: a host and its port
    SETTING_WIDTH,  // a number of pixels a screen can show across, 320 to 4096
    SETTING_HEIGHT, // a number of pixels a screen can show down, 200 to 4096
    SETTING_KEY,    // a key by the name keyname_code takes (Esc refused)
    SETTING_BUTTON, // a pad button number, digits only, 0 to 31
    SETTING_VOLUME, // a volume, digits only, 0 to 255
    SETTING_PORT,   // a UDP port, digits only, 1 to 65535
    SETTING_MODE,   // "rollback" (0) or "lockstep" (1), in any case
    SETTING_DELAY,  // input delay ticks, digits only, 1 to 15; or "auto" (SETTINGS_DELAY_AUTO)
    SETTING_KIND_COUNT
};

// The input delay "auto" stands for: the round trip the link measures chooses it.
enum { SETTINGS_DELAY_AUTO = 0 };

// The table: one row per setting, read in this order. ROW(id, section, key, kind,
// default) with the default written as in the file (null: none). [gfx] goes first, in
// the order the display's keys have always been read. A setting is one row here plus
// its line in the README's table, settings.ini, the manual page and the settings
// fuzzer's dictionary; test_settings checks all four.
// clang-format off
#define SETTINGS_TABLE(ROW)                                                                      \
    ROW(GFX_2XSAI,         "gfx",      "2xSAI",             SETTING_FLAG,   "0")                 \
    ROW(GFX_STRETCH,       "gfx",      "stretch",           SETTING_FLAG,   "0")                 \
    ROW(GFX_WINDOW,        "gfx",      "window",            SETTING_FLAG,   "1")                 \
    ROW(GFX_HEIGHT,        "gfx",      "height",            SETTING_HEIGHT, "544")               \
    ROW(GFX_WIDTH,         "gfx",      "width",             SETTING_WIDTH,  "768")               \
    ROW(GFX_FRAME_CAP,     "gfx",      "frame_cap",         SETTING_FLAG,   "0")                 \
    ROW(CURL_HOST,         "curl",     "host",              SETTING_HOST,   PLUFFET_MEDIA_HOST)  \
    ROW(CURL_PROXY,        "curl",     "proxy",             SETTING_TEXT,   nullptr)             \
    ROW(CURL_PROXYPORT,    "curl",     "proxyport",         SETTING_NUMBER, "0")                 \
    ROW(P1_LEFT,           "keys",     "p1_left",           SETTING_KEY,    "LEFT")              \
    ROW(P1_RIGHT,          "keys",     "p1_right",          SETTING_KEY,    "RIGHT")             \
    ROW(P1_JUMP,           "keys",     "p1_jump",           SETTING_KEY,    "UP")                \
    ROW(P1_LAUGH,          "keys",     "p1_laugh",          SETTING_KEY,    "DOWN")              \
    ROW(P1_BLOW,           "keys",     "p1_blow",           SETTING_KEY,    "RSHIFT")            \
    ROW(P1_PAD_BLOW,       "keys",     "p1_pad_blow",       SETTING_BUTTON, "0")                 \
    ROW(P1_PAD_JUMP,       "keys",     "p1_pad_jump",       SETTING_BUTTON, "1")                 \
    ROW(P2_LEFT,           "keys",     "p2_left",           SETTING_KEY,    "A")                 \
    ROW(P2_RIGHT,          "keys",     "p2_right",          SETTING_KEY,    "D")                 \
    ROW(P2_JUMP,           "keys",     "p2_jump",           SETTING_KEY,    "W")                 \
    ROW(P2_LAUGH,          "keys",     "p2_laugh",          SETTING_KEY,    "S")                 \
    ROW(P2_BLOW,           "keys",     "p2_blow",           SETTING_KEY,    "LCONTROL")          \
    ROW(P2_PAD_BLOW,       "keys",     "p2_pad_blow",       SETTING_BUTTON, "0")                 \
    ROW(P2_PAD_JUMP,       "keys",     "p2_pad_jump",       SETTING_BUTTON, "1")                 \
    ROW(PAUSE,             "keys",     "pause",             SETTING_KEY,    "P")                 \
    ROW(MUTE,              "keys",     "mute",              SETTING_KEY,    "M")                 \
    ROW(FULLSCREEN,        "keys",     "fullscreen",        SETTING_KEY,    "F11")               \
    ROW(PAD_PAUSE,         "keys",     "pad_pause",         SETTING_BUTTON, "7")                 \
    ROW(MUSIC_VOLUME,      "sound",    "music_volume",      SETTING_VOLUME, "255")               \
    ROW(EFFECTS_VOLUME,    "sound",    "effects_volume",    SETTING_VOLUME, "255")               \
    ROW(JOYSTICK_DEVICE_0, "joystick", "joystick_device_0", SETTING_TEXT,   nullptr)             \
    ROW(JOYSTICK_DEVICE_1, "joystick", "joystick_device_1", SETTING_TEXT,   nullptr)             \
    ROW(NET_PORT,          "net",      "port",              SETTING_PORT,   "24680")             \
    ROW(NET_MODE,          "net",      "mode",              SETTING_MODE,   "rollback")        \
    ROW(NET_INPUT_DELAY,   "net",      "input_delay",       SETTING_DELAY,  "auto")            \
    ROW(NET_WATCHERS,      "net",      "watchers",          SETTING_NUMBER, "8")               \
    ROW(RECORD_KEEP,       "record",   "keep",              SETTING_NUMBER, "20")
// clang-format on

enum SettingId {
#define SETTING_ID(id, ...) SETTING_##id,
    SETTINGS_TABLE(SETTING_ID)
#undef SETTING_ID
        SETTING_COUNT
};

struct SettingRow {
    const char *section;
    const char *key;
    SettingKind kind;
    const char *default_text; // null: no default
};
extern const SettingRow settings_rows[SETTING_COUNT];

// Makes `path` the library's configuration file, before allegro_init. A file that
// cannot be read (a folder, a FIFO, a link loop, no permission), is larger than
// SETTINGS_MOST_BYTES or starts with a NUL byte is not read at all: one line on stderr
// names it, and the game and the library play with their defaults. A missing file is no
// fault. A UTF-8 byte-order mark at the start is skipped.
enum { SETTINGS_MOST_BYTES = 1024 * 1024 };
void settings_use_file(const char *path);

// Reads every row from the library's configuration file (settings.ini), in the table's
// order. A missing entry, or one without a value, takes the default; a value its kind
// refuses keeps the default too, with one line on stderr naming the section, the key
// and the value. Then each key and pad button has one meaning: an entry that gives a
// player's command or a game command a key or button another command of the same
// player or of the game already has keeps its default, with one line naming both
// entries (the two players may share a key). Until it is called every setting holds its
// default.
void settings_read();

// The value of a number, flag, key or button setting.
int settings_number(SettingId id);

// Sets a number, flag, key or button setting for the rest of the run (the menu's
// options); nothing is written to the file here.
void settings_set_number(SettingId id, int value);
// Gives a setting its default back for the rest of the run.
void settings_set_default(SettingId id);

// A setting's value as the file writes it: a key by its name, a flag as 0 or 1, a mode
// by its name, a number in decimal, a text as it is.
std::string settings_value_text(SettingId id);

// Whether a setting now differs from what the file holds (as read, or as last written
// by settings_mark_saved's caller): what the menu's options write back. Until the
// first settings_read every setting counts as changed.
bool settings_changed(SettingId id);
// The values now are the file's: called once they are written.
void settings_mark_saved();

// Whether key or button setting `id` may take `value` now, by the same rule the reader
// keeps ("one meaning per key"): `other` is the setting of the same player or of the
// game that has it already (-1: none), `what` what a screen uses the key for (null:
// nothing).
struct SettingsClash {
    int other;
    const char *what;
};
SettingsClash settings_clash(SettingId id, int value);

// The text of a text setting, or null when it is neither given nor has a default.
const char *settings_text(SettingId id);

// The settings file as messages name it: the real path of settings.ini in the working
// directory (the installed game's launcher links it from the player's config folder),
// or plain "settings.ini" when there is none; shown as why_shown shows names.
std::string settings_path();

// The display's flags, as the [gfx] entries give them; display_setup reads them.
enum {
    FLAG_WINDOW = 1,  // a window rather than the library's full-screen-first choice
    FLAG_STRETCH = 2, // fill the requested size exactly, aspect ratio not kept
    FLAG_2XSAI = 4,   // enlarge frames with Super2xSaI first
};

// The display's settings, for display_setup and the loops' frame cap.
struct GfxSettings {
    int width;
    int height;
    int flags;     // FLAG_WINDOW, FLAG_STRETCH, FLAG_2XSAI
    int frame_cap; // 1: at most one frame per logic tick; 0: a frame on every pass
};
GfxSettings settings_gfx();

// One player's controls: five key scancodes and the two pad buttons.
struct PlayerControls {
    int left, right, jump, laugh, blow; // the keys of the five actions
    int pad_blow, pad_jump;             // button numbers, counted from 0
};
PlayerControls settings_controls(int player);

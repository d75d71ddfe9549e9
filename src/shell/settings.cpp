// settings.cpp -- every setting of settings.ini in one table, read once at start-up
#include "shell/settings.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "shell/keynames.h"

#ifndef PLUFFET_MEDIA_HOST
#error "PLUFFET_MEDIA_HOST, the download server asked by default, comes from the build"
#endif

const SettingRow settings_rows[SETTING_COUNT] = {
#define SETTING_ROW(id, section, key, kind, default_text) {section, key, kind, default_text},
    SETTINGS_TABLE(SETTING_ROW)
#undef SETTING_ROW
};

enum { SHOWN_VALUE_BYTES = 60 }; // a longer value is cut short in a message

// What a kind makes of a value's text: true with the value, or false when the text is
// no value of that kind. Numbers, flags and texts are read by the library itself and
// take anything.
struct SettingKindRule {
    bool (*parse)(const char *text, int *number); // null: read with get_config_int
    const char *refusal;                          // the words after the value, for a refused one
};

// A key of a player, by name; Esc belongs to no player.
static bool parse_key(const char *text, int *number) {
    *number = keyname_code(text);
    return *number > 0;
}

static_assert(MAX_JOYSTICK_BUTTONS == 32, "the refusal below names the buttons 0 to 31");

// A button number: decimal digits only, within the library's buttons of a pad.
static bool parse_button(const char *text, int *number) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 2 || text[digits]) return false;
    *number = atoi(text);
    return *number < MAX_JOYSTICK_BUTTONS;
}

// A volume: decimal digits only, 0 to 255, the library's range.
static bool parse_volume(const char *text, int *number) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 3 || text[digits]) return false;
    *number = atoi(text);
    return *number <= 255;
}

// Indexed by SettingKind.
static const SettingKindRule setting_kinds[] = {
    {nullptr, nullptr},                            // SETTING_NUMBER
    {nullptr, nullptr},                            // SETTING_FLAG
    {nullptr, nullptr},                            // SETTING_TEXT
    {parse_key, "names no key a player can have"}, // SETTING_KEY
    {parse_button, "is no pad button (0 to 31)"},  // SETTING_BUTTON
    {parse_volume, "is no volume (0 to 255)"},     // SETTING_VOLUME
};
static_assert(sizeof setting_kinds / sizeof setting_kinds[0] == SETTING_KIND_COUNT,
              "every kind of setting has its rule");

struct SettingValue {
    int number;
    bool has_text;
    std::string text;
};

// Each row's default, as the game has it before settings.ini is read.
static SettingValue default_value(const SettingRow &row) {
    SettingValue v = {0, row.default_text != nullptr, row.default_text ? row.default_text : ""};
    const SettingKindRule &rule = setting_kinds[row.kind];
    if (rule.parse && row.default_text)
        rule.parse(row.default_text, &v.number);
    else if (row.default_text)
        v.number = atoi(row.default_text);
    return v;
}

static SettingValue *default_values() {
    static SettingValue values[SETTING_COUNT];
    for (int i = 0; i < SETTING_COUNT; i++) values[i] = default_value(settings_rows[i]);
    return values;
}
static SettingValue *const setting_values = default_values();

// The value as it can be shown on one line of a terminal: other bytes as \xNN.
static std::string shown(const char *value) {
    std::string out;
    size_t n = 0;
    for (const unsigned char *c = (const unsigned char *)value; *c; c++, n++) {
        if (n == SHOWN_VALUE_BYTES) return out + "...";
        if (*c >= 0x20 && *c < 0x7f && *c != '"' && *c != '\\') {
            out += (char)*c;
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", *c);
            out += escaped;
        }
    }
    return out;
}

std::string settings_path() {
    char *real = realpath("settings.ini", nullptr);
    if (!real) return "settings.ini";
    std::string path = real;
    free(real);
    return path;
}

static void complain(const SettingRow &row, const char *value) {
    fprintf(stderr, "%s: [%s] %s = \"%s\" %s; keeping %s\n", settings_path().c_str(), row.section,
            row.key, shown(value).c_str(), setting_kinds[row.kind].refusal, row.default_text);
}

static SettingValue read_value(const SettingRow &row) {
    SettingValue v = default_value(row);
    const SettingKindRule &rule = setting_kinds[row.kind];
    if (row.kind == SETTING_NUMBER || row.kind == SETTING_FLAG) {
        v.number = get_config_int(row.section, row.key, v.number);
        if (row.kind == SETTING_FLAG) v.number = v.number != 0;
        return v;
    }
    const char *text = get_config_string(row.section, row.key, nullptr);
    if (!text) return v; // missing, or written without a value
    if (!rule.parse) {
        v.has_text = true;
        v.text = text;
    } else if (!rule.parse(text, &v.number)) {
        v = default_value(row);
        complain(row, text);
    }
    return v;
}

void settings_read() {
    for (int i = 0; i < SETTING_COUNT; i++) setting_values[i] = read_value(settings_rows[i]);
}

int settings_number(SettingId id) {
    return setting_values[id].number;
}

const char *settings_text(SettingId id) {
    return setting_values[id].has_text ? setting_values[id].text.c_str() : nullptr;
}

GfxSettings settings_gfx() {
    GfxSettings gfx;
    gfx.width = settings_number(SETTING_GFX_WIDTH);
    gfx.height = settings_number(SETTING_GFX_HEIGHT);
    gfx.flags = (settings_number(SETTING_GFX_2XSAI) ? FLAG_2XSAI : 0) |
                (settings_number(SETTING_GFX_STRETCH) ? FLAG_STRETCH : 0) |
                (settings_number(SETTING_GFX_WINDOW) ? FLAG_WINDOW : 0);
    gfx.frame_cap = settings_number(SETTING_GFX_FRAME_CAP);
    return gfx;
}

// Each control of a player, with the rows of player one and player two.
struct ControlSetting {
    int PlayerControls::*field;
    SettingId rows[2];
};
static const ControlSetting control_settings[] = {
    {&PlayerControls::left, {SETTING_P1_LEFT, SETTING_P2_LEFT}},
    {&PlayerControls::right, {SETTING_P1_RIGHT, SETTING_P2_RIGHT}},
    {&PlayerControls::up, {SETTING_P1_JUMP, SETTING_P2_JUMP}},
    {&PlayerControls::down, {SETTING_P1_LAUGH, SETTING_P2_LAUGH}},
    {&PlayerControls::fire, {SETTING_P1_BLOW, SETTING_P2_BLOW}},
    {&PlayerControls::pad_blow, {SETTING_P1_PAD_BLOW, SETTING_P2_PAD_BLOW}},
    {&PlayerControls::pad_jump, {SETTING_P1_PAD_JUMP, SETTING_P2_PAD_JUMP}},
};

PlayerControls settings_controls(int player) {
    PlayerControls controls = {};
    for (const ControlSetting &c : control_settings)
        controls.*c.field = settings_number(c.rows[player]);
    return controls;
}

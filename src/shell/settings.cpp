// settings.cpp -- the display keys and the players' controls in settings.ini
#include "shell/settings.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "shell/keynames.h"

enum { SHOWN_VALUE_BYTES = 60 }; // a longer value is cut short in a message

const PlayerControls settings_default_controls[2] = {
    {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_RSHIFT, 0, 1},
    {KEY_A, KEY_D, KEY_W, KEY_S, KEY_LCONTROL, 0, 1},
};

// The [keys] entries of one player, after the player's "p1_" or "p2_".
struct ControlEntry {
    const char *name;
    int PlayerControls::*field;
    bool button; // a pad button number rather than a key name
};
static const ControlEntry control_entries[] = {
    {"left", &PlayerControls::left, false},        {"right", &PlayerControls::right, false},
    {"jump", &PlayerControls::up, false},          {"laugh", &PlayerControls::down, false},
    {"blow", &PlayerControls::fire, false},        {"pad_blow", &PlayerControls::pad_blow, true},
    {"pad_jump", &PlayerControls::pad_jump, true},
};

std::string settings_path() {
    char *real = realpath("settings.ini", nullptr);
    if (!real) return "settings.ini";
    std::string path = real;
    free(real);
    return path;
}

// Any value the library reads as non-zero turns a flag on, negative ones too, and so
// the frame cap.
GfxSettings settings_read_gfx() {
    int flags = 0;
    if (get_config_int("gfx", "2xSAI", 0)) flags |= FLAG_2XSAI;
    if (get_config_int("gfx", "stretch", 0)) flags |= FLAG_STRETCH;
    if (get_config_int("gfx", "window", 1)) flags |= FLAG_WINDOW;
    GfxSettings gfx;
    gfx.height = get_config_int("gfx", "height", 544);
    gfx.width = get_config_int("gfx", "width", 768);
    gfx.flags = flags;
    gfx.frame_cap = get_config_int("gfx", "frame_cap", 0) != 0;
    return gfx;
}

// A button number: decimal digits only, within the library's buttons of a pad.
static int button_number(const char *text) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 2 || text[digits]) return -1;
    int n = atoi(text);
    return n < MAX_JOYSTICK_BUTTONS ? n : -1;
}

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

static void read_entry(int player, const ControlEntry &e, PlayerControls *controls) {
    char name[32];
    snprintf(name, sizeof name, "p%d_%s", player + 1, e.name);
    const char *value = get_config_string("keys", name, nullptr);
    if (!value) return;
    int &field = controls->*e.field;
    int code = e.button ? button_number(value) : keyname_code(value);
    if (e.button ? code >= 0 : code > 0) {
        field = code;
        return;
    }
    if (e.button)
        fprintf(stderr, "%s: [keys] %s = \"%s\" is no pad button (0 to %d); keeping %d\n",
                settings_path().c_str(), name, shown(value).c_str(), MAX_JOYSTICK_BUTTONS - 1,
                field);
    else
        fprintf(stderr, "%s: [keys] %s = \"%s\" names no key a player can have; keeping %s\n",
                settings_path().c_str(), name, shown(value).c_str(), keyname_of(field));
}

void settings_read_controls(PlayerControls controls[2]) {
    for (int player = 0; player < 2; player++) {
        controls[player] = settings_default_controls[player];
        for (const ControlEntry &e : control_entries) read_entry(player, e, &controls[player]);
    }
}

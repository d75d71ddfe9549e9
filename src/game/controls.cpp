// controls.cpp -- a player's keys and gamepad merged into what the player asks for
#include "game/controls.h"

#include <allegro.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "game/command_table.h"
#include "game/player.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "shell/settings.h"

enum { STICK = 0 }; // the pad's first stick steers

// The device file a pad was opened from, as it was then. The library's driver keeps
// the last state it read from a device that has gone, so a pad unplugged with a button
// held would hold it for ever; the file's disappearance is what tells.
struct PadWatch {
    bool watched;
    bool gone;
    dev_t device;
    ino_t inode;
    std::string path;
};
static PadWatch pad_watch[CONTROLS_PADS];

bool controls_pad_usable(int pad) {
    return pad >= 0 && pad < CONTROLS_PADS && pad < num_joysticks && !pad_watch[pad].gone;
}

static bool button_held(const JOYSTICK_INFO &j, int button) {
    return button >= 0 && button < MAX_JOYSTICK_BUTTONS && j.button[button].b;
}

static bool pad_asks(const JOYSTICK_INFO &j, const Player *p, const CommandRow &row) {
    if (row.axis != COMMAND_NO_AXIS && j.num_sticks > 0 &&
        j.stick[STICK].axis[row.axis].*row.stick_flag)
        return true;
    return row.player_button && button_held(j, p->*row.player_button);
}

// Walks the player's rows of the command table.
unsigned controls_asked(const Player *p) {
    bool pad = controls_pad_usable(p->number);
    unsigned asked = 0;
    for (const CommandRow &row : command_rows) {
        if (row.owner != COMMAND_OF_PLAYER) continue;
        bool held = key[p->*row.player_key] || (pad && pad_asks(joy[p->number], p, row));
        if (held) asked |= row.bit;
    }
    return asked;
}

unsigned controls_pad_buttons(int pad) {
    if (!controls_pad_usable(pad)) return 0;
    unsigned held = 0;
    for (int b = 0; b < joy[pad].num_buttons && b < MAX_JOYSTICK_BUTTONS; b++)
        if (joy[pad].button[b].b) held |= 1u << b;
    return held;
}

unsigned controls_pad_stick(int pad) {
    if (!controls_pad_usable(pad) || joy[pad].num_sticks < 1) return 0;
    const JOYSTICK_STICK_INFO &stick = joy[pad].stick[STICK];
    unsigned at = 0;
    for (const CommandRow &row : command_rows)
        if (row.owner == COMMAND_OF_PLAYER && row.axis != COMMAND_NO_AXIS &&
            row.axis < stick.num_axis && stick.axis[row.axis].*row.stick_flag)
            at |= row.bit;
    return at;
}

void controls_take_settings() {
    for (int i = 0; i < CONTROLS_PADS; i++) {
        PlayerControls controls = settings_controls(i);
        players[i].number = i;
        players[i].key_left = controls.left;
        players[i].key_right = controls.right;
        players[i].key_up = controls.jump;
        players[i].key_down = controls.laugh;
        players[i].key_fire = controls.blow;
        players[i].pad_blow = controls.pad_blow;
        players[i].pad_jump = controls.pad_jump;
    }
}

static bool same_file(const PadWatch &w) {
    struct stat now;
    return stat(w.path.c_str(), &now) == 0 && now.st_dev == w.device && now.st_ino == w.inode;
}

void controls_watch_pad(int pad, const char *device) {
    PadWatch &w = pad_watch[pad];
    struct stat st = {};
    w.gone = false;
    // A device that cannot be looked at cannot be watched; it then never reads as gone.
    w.watched = stat(device, &st) == 0;
    w.device = st.st_dev;
    w.inode = st.st_ino;
    w.path = device;
}

void controls_poll() {
    hooks.read_pads();
    for (PadWatch &w : pad_watch)
        if (w.watched && !w.gone && !same_file(w)) w.gone = true;
}

// The file the library's Linux driver opens for a pad: the [joystick] section's
// joystick_device_N, else /dev/input/jsN, else /dev/jsN.
static std::string pad_device(int pad) {
    static const SettingId device_settings[CONTROLS_PADS] = {SETTING_JOYSTICK_DEVICE_0,
                                                             SETTING_JOYSTICK_DEVICE_1};
    const char *configured = settings_text(device_settings[pad]);
    if (configured) return configured;
    char path[32];
    struct stat st;
    snprintf(path, sizeof path, "/dev/input/js%d", pad);
    if (stat(path, &st) == 0) return path;
    snprintf(path, sizeof path, "/dev/js%d", pad);
    return path;
}

void controls_install() {
    // The driver leaves its complaint about a missing pad in allegro_error; playing
    // without a pad is normal, so that text must not turn up in a later message.
    char error_before[ALLEGRO_ERROR_SIZE];
    snprintf(error_before, sizeof error_before, "%s", allegro_error);
    bool installed = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", error_before);
    if (!installed) return;
    for (int pad = 0; pad < num_joysticks && pad < CONTROLS_PADS; pad++)
        controls_watch_pad(pad, pad_device(pad).c_str());
}

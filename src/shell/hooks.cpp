// hooks.cpp -- the game's calls to the clock, the sound card, the pads and the key buffer
#include "shell/hooks.h"

int hooks_take_key_from_keyboard() {
    if (!keypressed()) return 0;
    readkey();
    return 1; // whatever the key's code, a waiting key ends the pass
}

const Hooks hooks_library = {
    .rest = rest,
    .play_sample = play_sample,
    .stop_sample = stop_sample,
    .voice_position = voice_get_position,
    .read_pads = poll_joystick,
    .take_key = hooks_take_key_from_keyboard,
};

Hooks hooks = hooks_library;

void hooks_restore() {
    hooks = hooks_library;
}

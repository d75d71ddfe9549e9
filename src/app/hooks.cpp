// hooks.cpp -- the library's own calls behind the game's hooks, the desktop's among them
#include "shell/hooks.h"

#include <chrono>

#include "display/desktop.h"

static long long steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const Hooks hooks_library = {
    .rest = rest,
    .now_ms = steady_ms,
    .play_sample = play_sample,
    .stop_sample = stop_sample,
    .voice_position = voice_get_position,
    .voice_volume = voice_set_volume,
    .voice_hold = voice_stop,
    .voice_go_on = voice_start,
    .voice_ramp = voice_ramp_volume,
    .voice_level = voice_get_volume,
    .voice_place = voice_set_position,
    .read_pads = poll_joystick,
    .set_gfx_mode = set_gfx_mode,
    .desktop_size = get_desktop_resolution,
    .window_manager_answers = desktop_manager_answers,
    .window_fullscreen = desktop_request_fullscreen,
};

Hooks hooks = hooks_library;

void hooks_restore() {
    hooks = hooks_library;
}

// hooks.cpp -- the library's own calls behind the game's hooks, the desktop's among them
#include "shell/hooks.h"

#include <chrono>

#include <allegro/platform/aintunix.h>

#include "display/desktop.h"

static long long steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The library's sound drivers mix on its background thread, one buffer per call, with
// that thread's lock held; taking the lock keeps the mixer between two buffers. Without
// a system driver (no display) there is no such thread and nothing mixes.
static void hold_the_mixer(bool hold) {
    if (!_unix_bg_man) return;
    if (hold)
        _unix_bg_man->disable_interrupts();
    else
        _unix_bg_man->enable_interrupts();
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
    .voice_place = voice_set_position,
    .voice_end = deallocate_voice,
    .mixer_hold = hold_the_mixer,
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

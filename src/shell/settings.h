// settings.h -- the display keys of settings.ini
#pragma once

struct GfxSettings {
    int width;
    int height;
    int flags;     // FLAG_WINDOW, FLAG_STRETCH, FLAG_2XSAI
    int frame_cap; // 1: at most one frame per logic tick; 0: a frame on every pass
};

// Reads section "gfx" of the library's configuration file (settings.ini), in the
// order 2xSAI, stretch, window, height, width, then frame_cap. Missing keys take their
// defaults.
GfxSettings settings_read_gfx();

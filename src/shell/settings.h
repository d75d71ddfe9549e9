// settings.h -- the display keys of settings.ini
#pragma once

struct GfxSettings {
    int width;
    int height;
    int flags; // FLAG_WINDOW, FLAG_STRETCH, FLAG_2XSAI
};

// Reads section "gfx" of the library's configuration file (settings.ini), in the
// order 2xSAI, stretch, window, height, width. Missing keys take their defaults.
GfxSettings settings_read_gfx();

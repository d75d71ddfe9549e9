// settings.cpp -- the display keys of settings.ini
#include "shell/settings.h"

#include <allegro.h>

#include "display/display.h"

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

// download_screen.cpp -- the start-up's download pass as a screen ticked like the others
#include "screens/download_screen.h"

#include <allegro.h>

#include <cstdio>

#include "display/display.h"
#include "display/lines.h"
#include "game/commands.h"
#include "media/download.h"
#include "screens/screen.h"

enum {
    PER_CENT_LINE_GAP = 16, // the per cent sits this far below the file's name
    SKIP_LINE_GAP = 32,     // the hint that a key skips, below the per cent
};

// What the display shows: the whole screen drawn again when the file or the display
// changed, else only the per cent when it moved.
struct DownloadShown {
    const char *name;
    unsigned switches_seen;
    int per_cent;
};
static DownloadShown shown = {};

// The file's name and, below it, the per cent, centred on the display's own size in the
// library's font, since game_font is loaded after the download.
static void draw_centred(BITMAP *target, const char *text, int below_centre, int background) {
    const ScreenLine line = {LINE_CENTRE, target->w / 2, target->h / 2 + below_centre, text,
                             PALETTE_WHITE};
    lines_draw(target, font, &line, 1, background);
}

static void download_screen_draw(BITMAP *target) {
    const char *name = download_file_name();
    if (!target || !name) return; // a pass that fetches nothing draws nothing
    // A new file, or a switch to or from full screen that left a fresh, empty display.
    if (shown.name != name || shown.switches_seen != display_switch_count) {
        clear_bitmap(target);
        char text[FILENAME_MAX + 16];
        snprintf(text, sizeof text, "DOWNLOADING %s", name);
        draw_centred(target, text, 0, -1);
        draw_centred(target, "PRESS A KEY TO SKIP", SKIP_LINE_GAP, -1);
        shown.name = name;
        shown.switches_seen = display_switch_count;
    }
    shown.per_cent = download_per_cent();
    if (shown.per_cent == DOWNLOAD_NO_PER_CENT) return;
    char text[8];
    snprintf(text, sizeof text, "%d%%", shown.per_cent);
    draw_centred(target, text, PER_CENT_LINE_GAP, 0); // black boxes cover the last figure
}

static void download_screen_enter() {
    shown = {nullptr, 0, DOWNLOAD_NO_PER_CENT};
    download_enter();
}

static bool download_screen_tick(const TickCommands &commands) {
    if (download_done()) return false;
    if ((commands.pressed & COMMAND_LEAVE) || (commands.menu & MENU_GO_ON)) {
        download_skip();
        return false;
    }
    download_step();
    const char *name = download_file_name();
    return name && (shown.name != name || shown.switches_seen != display_switch_count ||
                    shown.per_cent != download_per_cent());
}

const ScreenRow download_screen = {
    .name = "download",
    .enter = download_screen_enter,
    .tick = download_screen_tick,
    .draw = download_screen_draw,
    .draws_on_display = true,
    .done = download_done,
    .leave = download_leave,
};

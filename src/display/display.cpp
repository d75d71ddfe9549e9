// display.cpp -- opening the display and putting each 320x200 frame on it
#include "display/display.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "display/desktop.h"
#include "display/super2xsai.h"
#include "shell/ending.h"
#include "shell/hooks.h"

enum { XSAI_W = 2 * LOGICAL_W, XSAI_H = 2 * LOGICAL_H };
enum { DISPLAY_MAX_SIDE = 8192 }; // larger than any screen; keeps the driver's sizes small

int display_mode = DISPLAY_PLAIN;
int present_x = 0, present_y = 0, present_w = 0, present_h = 0;
BITMAP *xsai_buffer = nullptr;
unsigned display_switch_count = 0;

// What settings.ini asked for, kept for the way back from full screen.
static int asked_w = 0, asked_h = 0, asked_flags = 0;
static bool fullscreen = false;
// How full screen was reached: under a window manager the game's own window, at the
// desktop's size, in the manager's full-screen state, so docks and task switchers keep
// it; only without one (a bare X server) the library's own full-screen mode, which
// shows the picture in a new window that no manager lists.
static bool managed_fullscreen = false;
// A copy of the last frame presented, shown again right after a switch: the waiting
// screens draw once and would otherwise stay black until the next key.
static BITMAP *shown_frame = nullptr;
// The frame present_show puts on the screen: the copy, or the frame itself when no copy
// could be made.
static BITMAP *prepared_frame = nullptr;

// A black 320x200 frame for pictures smaller than one, made the first time one comes.
static BITMAP *present_pad = nullptr;

// Every mode reads the whole 320x200 area of the frame it is given, and the stretched
// ones do not clip their source. A smaller picture (a splash image of another size)
// is shown within its own size on a black frame instead of being read past its edges.
static BITMAP *present_fitted(BITMAP *frame) {
    if (frame->w >= LOGICAL_W && frame->h >= LOGICAL_H) return frame;
    if (!present_pad) present_pad = create_bitmap_ex(32, LOGICAL_W, LOGICAL_H);
    if (!present_pad) return nullptr;
    clear_bitmap(present_pad);
    blit(frame, present_pad, 0, 0, 0, 0, frame->w, frame->h);
    return present_pad;
}

// Opens the requested display; a refused full screen falls back to a window of the
// same size. With no display at all there is nothing to draw on, so the game stops.
// True when the display is full screen.
static bool display_open(int width, int height, int flags, const char *asked_in) {
    // The X11 driver aborts the program on a side of 0 and overflows its own
    // arithmetic on huge ones, so odd sizes from settings.ini never reach it.
    if (width < 1 || height < 1 || width > DISPLAY_MAX_SIDE || height > DISPLAY_MAX_SIDE) {
        shell_fatal("Unable to open a %dx%d display: %s asks for a size outside 1x1 to %dx%d\n",
                    width, height, asked_in, DISPLAY_MAX_SIDE, DISPLAY_MAX_SIDE);
    }
    int card = (flags & FLAG_WINDOW) ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT;
    if (hooks.set_gfx_mode(card, width, height, 0, 0) == 0) return card != GFX_AUTODETECT_WINDOWED;
    if (card != GFX_AUTODETECT_WINDOWED &&
        hooks.set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) == 0)
        return false;
    char reason[ALLEGRO_ERROR_SIZE];
    snprintf(reason, sizeof reason, "%s", allegro_error);
    shell_fatal("Unable to open a %dx%d display: %s\n", width, height, reason);
    return false;
}

std::atomic<long long> display_focus_back_ms{-1};

// Called by the library when the window gets the keyboard's focus back.
static void focus_back() {
    display_focus_back_ms.store(hooks.now_ms());
}

// What every newly opened display needs, at start-up and after each switch.
static void display_opened(int width, int height, int flags, int screen_w, int screen_h) {
    // Keep the game running while the window is in the background. Setting the mode
    // forgets the callbacks, so the focus's return is asked for again each time.
    if (set_display_switch_mode(SWITCH_BACKGROUND) != 0)
        set_display_switch_mode(SWITCH_BACKAMNESIA);
    set_display_switch_callback(SWITCH_IN, focus_back);
    display_configure(width, height, flags, screen_w, screen_h);
    set_window_title("Pluffet");
    // The library's full-screen mode makes a new window, which needs all of it again.
    desktop_publish_window();
}

static bool open_side(bool full, int *w, int *h, char *why, size_t why_size);

void display_setup(int width, int height, int flags, const char *asked_in) {
    set_color_depth(32);
    asked_w = width;
    asked_h = height;
    asked_flags = flags;
    // Full screen from the start under a window manager is what the switch gives: the
    // game's own window at the desktop's size in the manager's full-screen state, not
    // the library's window that the manager cannot list. Refused, the library chooses.
    int w, h;
    char why[ALLEGRO_ERROR_SIZE];
    if (!(flags & FLAG_WINDOW) && hooks.window_manager_answers() &&
        open_side(true, &w, &h, why, sizeof why)) {
        fullscreen = true;
        display_opened(w, h, flags, screen->w, screen->h);
        return;
    }
    fullscreen = display_open(width, height, flags, asked_in);
    display_opened(width, height, flags, SCREEN_W, SCREEN_H);
}

bool display_is_fullscreen() {
    return fullscreen;
}

// Opens one side of the switch: full screen at the desktop's size, or the window that
// settings.ini asks for. False, with the reason in `why`, when the library refuses.
static bool open_side(bool full, int *w, int *h, char *why, size_t why_size) {
    *w = asked_w;
    *h = asked_h;
    if (full && hooks.desktop_size(w, h) != 0) {
        snprintf(why, why_size, "the desktop's size is unknown");
        return false;
    }
    bool managed = full && hooks.window_manager_answers();
    // Out of the manager's state first, or it would hold the window at the screen's size.
    if (!full && managed_fullscreen) hooks.window_fullscreen(false);
    int card = full && !managed ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED;
    if (hooks.set_gfx_mode(card, *w, *h, 0, 0) != 0) {
        snprintf(why, why_size, "%s", allegro_error[0] ? allegro_error : "the library refused");
        return false;
    }
    // The window has the screen's size already; the manager takes its frame away and
    // puts it over everything else.
    if (managed) hooks.window_fullscreen(true);
    managed_fullscreen = managed;
    return true;
}

void display_toggle_fullscreen() {
    bool to_full = !fullscreen;
    int w, h;
    char why[ALLEGRO_ERROR_SIZE];
    if (open_side(to_full, &w, &h, why, sizeof why)) {
        fullscreen = to_full;
    } else {
        fprintf(stderr, "Pluffet: cannot switch to %s (%s); staying in %s\n",
                to_full ? "full screen" : "a window", why, to_full ? "the window" : "full screen");
        // The failed request may have closed the display that was open: open it again.
        char again[ALLEGRO_ERROR_SIZE];
        if (!screen && !open_side(fullscreen, &w, &h, again, sizeof again))
            shell_fatal("Unable to open the display again: %s\n", again);
        if (!screen) return;
    }
    // The scaled picture follows the new screen's size; stretch and 2xSaI stay as asked.
    int flags = fullscreen ? asked_flags & ~FLAG_WINDOW : asked_flags | FLAG_WINDOW;
    display_opened(w, h, flags, screen->w, screen->h);
    display_switch_count++;
    if (shown_frame) present(shown_frame);
}

void display_change(int width, int height, int flags, bool resize) {
    if (!screen) return;
    int shown_flags = fullscreen ? flags & ~FLAG_WINDOW : flags | FLAG_WINDOW;
    int was_w = asked_w, was_h = asked_h;
    asked_flags = (asked_flags & FLAG_WINDOW) | (flags & ~FLAG_WINDOW);
    if (resize) {
        asked_w = width;
        asked_h = height;
    }
    int w = screen->w, h = screen->h;
    char why[ALLEGRO_ERROR_SIZE];
    if (resize && !fullscreen && (width != was_w || height != was_h)) {
        if (!open_side(false, &w, &h, why, sizeof why)) {
            fprintf(stderr, "Pluffet: cannot make the window %dx%d (%s); keeping %dx%d\n", width,
                    height, why, was_w, was_h);
            asked_w = was_w;
            asked_h = was_h;
            char again[ALLEGRO_ERROR_SIZE];
            if (!screen && !open_side(false, &w, &h, again, sizeof again))
                shell_fatal("Unable to open the display again: %s\n", again);
        }
        display_opened(w, h, shown_flags, screen->w, screen->h);
    } else {
        display_configure(w, h, shown_flags, w, h);
    }
    display_switch_count++;
    if (shown_frame) present(shown_frame);
}

static void release_xsai_buffer() {
    if (xsai_buffer) destroy_bitmap(xsai_buffer);
    xsai_buffer = nullptr;
}

void display_configure(int width, int height, int flags, int screen_w, int screen_h) {
    release_xsai_buffer();
    if (!shown_frame) {
        shown_frame = create_bitmap_ex(32, LOGICAL_W, LOGICAL_H);
        if (shown_frame) clear_bitmap(shown_frame);
    }
    display_mode = DISPLAY_PLAIN;
    int base_w = LOGICAL_W, base_h = LOGICAL_H;

    // A 2xSaI request that does not fit, or whose buffer cannot be made, is dropped.
    if ((flags & FLAG_2XSAI) && width >= XSAI_W && height >= XSAI_H) {
        super2xsai_prepare(32);
        xsai_buffer = create_bitmap_ex(32, XSAI_W, XSAI_H);
        if (xsai_buffer) {
            display_mode = DISPLAY_2XSAI;
            base_w = XSAI_W;
            base_h = XSAI_H;
        }
    }

    present_x = 0;
    present_y = 0;
    present_w = base_w;
    present_h = base_h;
    if (width == LOGICAL_W && height == LOGICAL_H) return;

    if (flags & FLAG_STRETCH) {
        display_mode |= DISPLAY_STRETCHED;
        present_w = width;
        present_h = height;
        return;
    }

    // The largest whole factor at which the picture fits both ways, centred on the
    // screen actually opened.
    int qx = width / base_w, qy = height / base_h;
    if (qx >= 2 && qy >= 2) {
        int k = qx < qy ? qx : qy;
        present_w = k * base_w;
        present_h = k * base_h;
        display_mode |= DISPLAY_STRETCHED;
    }
    present_x = screen_w / 2 - present_w / 2;
    present_y = screen_h / 2 - present_h / 2;
}

void present(BITMAP *frame) {
    if (present_prepare(frame)) present_show();
}

bool present_prepare(BITMAP *frame) {
    prepared_frame = nullptr;
    if (!screen || !frame) return false;
    frame = present_fitted(frame);
    if (!frame) return false;
    if (shown_frame && frame != shown_frame)
        blit(frame, shown_frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
    prepared_frame = shown_frame ? shown_frame : frame;
    // The enlargement is the costly part, done here for every frame prepared.
    if (display_mode & DISPLAY_2XSAI)
        super2xsai_blit(prepared_frame, xsai_buffer, 0, 0, 0, 0, XSAI_W, XSAI_H);
    return true;
}

void present_show() {
    if (!screen || !prepared_frame) return;
    BITMAP *const shown = prepared_frame;
    switch (display_mode) {
    case DISPLAY_PLAIN:
        blit(shown, screen, 0, 0, present_x, present_y, present_w, present_h);
        break;
    case DISPLAY_STRETCHED:
        stretch_blit(shown, screen, 0, 0, LOGICAL_W, LOGICAL_H, present_x, present_y, present_w,
                     present_h);
        break;
    case DISPLAY_2XSAI:
        blit(xsai_buffer, screen, 0, 0, present_x, present_y, present_w, present_h);
        break;
    case DISPLAY_2XSAI_STRETCHED:
        stretch_blit(xsai_buffer, screen, 0, 0, XSAI_W, XSAI_H, present_x, present_y, present_w,
                     present_h);
        break;
    }
    desktop_flush();
}

void display_release() {
    release_xsai_buffer();
    if (shown_frame) destroy_bitmap(shown_frame);
    shown_frame = nullptr;
    prepared_frame = nullptr;
    if (present_pad) {
        destroy_bitmap(present_pad);
        present_pad = nullptr;
    }
}

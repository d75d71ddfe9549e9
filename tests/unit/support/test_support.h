// test_support.h -- helpers shared by the unit tests
#pragma once

#include <allegro.h>

#include <string>

// Allegro with no system driver, 32-bit colour, the X11 channel order of the real
// game and one byte per glyph code. Called once by the test main.
void test_allegro_start();

// A memory bitmap standing in for the library's screen; undone by the destructor.
struct FakeScreen {
    BITMAP *bitmap;
    BITMAP *saved;
    FakeScreen(int w, int h);
    ~FakeScreen();
};

// A stand-in for the library's set_gfx_mode (hooks.set_gfx_mode): each mode opened is a
// 32-bit memory bitmap of the size asked, made `screen`; the last one is freed by
// fake_gfx_release (the caller puts its own screen back).
int fake_set_gfx_mode(int card, int w, int h, int v_w, int v_h);
void fake_gfx_release();

// A fresh empty directory under /tmp; the process's working directory moves into it
// while the object lives, so relative media paths resolve there.
struct ScratchDir {
    std::string path;
    std::string saved_cwd;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const; // makes parent dirs
};

// Colour of a pixel as 0xRRGGBB, independent of the channel layout.
int rgb_at(BITMAP *bitmap, int x, int y);
inline int rgb(int r, int g, int b) {
    return (r << 16) | (g << 8) | b;
}

// A pixel at the screen's top-left corner that no frame has (bits above the colour
// channels), so a look at it tells whether present has drawn a frame since the mark.
// For a screen the frame covers from its corner: the plain mode at 320x200.
void screen_mark_unshown();
bool screen_shown_since_mark();

// Releases every held key of the library's key array.
void release_all_keys();

// A UDP port of the loopback nobody holds right now, for a test's own link.
int free_udp_port();

// This game hosts on a free loopback port (as --host does) and a link of the test's own
// joins it, both serviced until they are connected: the other machine. Null, with the
// test failed, when either does not come up.
struct NetLink;
NetLink *host_joined_on_loopback();

// The source tree and the run directory (settings.ini and the generated media).
std::string source_path(const std::string &relative);
std::string run_path(const std::string &relative);

// Makes text the library's configuration, as if it were settings.ini, and reads every
// setting from it as start-up does; use_settings("") brings back the defaults.
void use_settings(const std::string &text);

// Ends the running test from inside a helper, where an ASSERT would only leave the
// helper and let the test go on with what it failed to make. GoogleTest reports the
// reason as a failure of that test and goes on with the next one.
[[noreturn]] void stop_test(const std::string &why);

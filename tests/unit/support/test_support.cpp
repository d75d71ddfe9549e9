// test_support.cpp -- helpers shared by the unit tests
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "net/link.h"
#include "screens/netplay.h"
#include "shell/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

void test_allegro_start() {
    set_uformat(U_ASCII);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // The X11 driver packs 32-bit pixels as 0x00RRGGBB; do the same here so the
    // numbers the tests see are those of the running game.
    _rgb_r_shift_32 = 16;
    // With these shifts makecol(68, 204, 68) gives 0x44cc44, so a test can write a colour as plain
    // hex.
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
}

// Puts its own bitmap in the global `screen` for as long as the object lives. Nested ones must end
// in reverse order, since each restores the `screen` it found.
FakeScreen::FakeScreen(int w, int h) {
    bitmap = create_bitmap_ex(32, w, h);
    clear_bitmap(bitmap);
    saved = screen;
    screen = bitmap;
}

FakeScreen::~FakeScreen() {
    screen = saved;
    destroy_bitmap(bitmap);
}

static BITMAP *fake_gfx_screen = nullptr;

// Stands in for the library's mode switch: card and virtual size are ignored, and 0 reports
// success. The previous bitmap is released first, so one at most is held.
int fake_set_gfx_mode(int, int w, int h, int, int) {
    fake_gfx_release();
    fake_gfx_screen = create_bitmap_ex(32, w, h);
    screen = fake_gfx_screen;
    return 0;
}

void fake_gfx_release() {
    if (fake_gfx_screen) destroy_bitmap(fake_gfx_screen);
    fake_gfx_screen = nullptr;
}

// Creates each parent but not the last component: "/tmp/a/b.txt" makes "/tmp", then "/tmp/a".
// Starting at 1 skips the leading slash, and mkdir's failure on an existing directory is ignored.
static void make_dirs(const std::string &path) {
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

ScratchDir::ScratchDir() {
    char tmpl[] = "/tmp/pluffet-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    path = mkdtemp(tmpl);
    char cwd[4096];
    saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (chdir(path.c_str()) != 0) abort();
}

ScratchDir::~ScratchDir() {
    // The process leaves the directory before it is deleted, so later tests don't run in a removed
    // one.
    if (chdir(saved_cwd.c_str()) != 0) abort();
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path.c_str());
}

void ScratchDir::write(const std::string &name, const std::string &bytes) const {
    std::string full = file(name);
    make_dirs(full);
    FILE *f = fopen(full.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

int rgb_at(BITMAP *bitmap, int x, int y) {
    int c = getpixel(bitmap, x, y);
    // getpixel gives -1 outside the bitmap; a 32-bit pixel with its top bit set, such as UNSHOWN,
    // also ends here.
    if (c < 0) return -1;
    int depth = bitmap_color_depth(bitmap);
    return (getr_depth(depth, c) << 16) | (getg_depth(depth, c) << 8) | getb_depth(depth, c);
}

void release_all_keys() {
    for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}

std::string source_path(const std::string &relative) {
    return std::string(PLUFFET_SOURCE_DIR) + "/" + relative;
}

std::string run_path(const std::string &relative) {
    return std::string(PLUFFET_RUN_DIR) + "/" + relative;
}

void use_settings(const std::string &text) {
    // The library copies the data, so the text need not outlive the call.
    set_config_data(text.data(), static_cast<int>(text.size()));
    settings_read();
}

static const int UNSHOWN = (int)0xff000000u; // makecol never sets the top byte

void screen_mark_unshown() {
    putpixel(screen, 0, 0, UNSHOWN);
}

// Only the top left pixel is watched, so a presentation counts once it covers that corner, even
// with black, which is 0.
bool screen_shown_since_mark() {
    return getpixel(screen, 0, 0) != UNSHOWN;
}

[[noreturn]] void stop_test(const std::string &why) {
    // An exception also ends a test from helpers that return a value, where ASSERT macros don't
    // compile.
    throw std::runtime_error(why);
}

int free_udp_port() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which asks the system to pick one; getsockname then reads it back.
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr *>(&a), size);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

NetLink *host_joined_on_loopback() {
    const int port = free_udp_port();
    netplay_choose(NETPLAY_HOST, "", port);
    if (!netplay_open()) {
        ADD_FAILURE() << netplay_notice_text();
        return nullptr;
    }
    char why[200], target[40];
    snprintf(target, sizeof target, "127.0.0.1:%d", port);
    NetLink *other = net_link_join(target, why, sizeof why);
    if (!other) {
        ADD_FAILURE() << why;
        return nullptr;
    }
    // Both ends live in this thread, so each needs servicing in turn; 2000 rounds of 1 ms allow
    // about two seconds. On a timeout the unconnected link is still returned, with the failure
    // recorded.
    for (int i = 0; i < 2000 && !net_link_connected(other); i++) {
        net_link_service(netplay_link());
        net_link_service(other);
        usleep(1000);
    }
    if (!net_link_connected(other)) ADD_FAILURE() << "the two links never connected";
    return other;
}

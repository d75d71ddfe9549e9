// test_display.cpp -- display modes, the presentation rectangle and present
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "shell/hooks.h"
#include "test_support.h"

namespace {

struct LayoutCase {
    int width, height, flags;
    int mode, x, y, w, h;
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height << " flags " << c.flags;
}

// The screen is taken to open at the requested size.
const LayoutCase layout_cases[] = {
    {320, 200, 0, DISPLAY_PLAIN, 0, 0, 320, 200},
    {320, 200, FLAG_STRETCH, DISPLAY_PLAIN, 0, 0, 320, 200},
    {320, 200, FLAG_WINDOW | FLAG_STRETCH | FLAG_2XSAI, DISPLAY_PLAIN, 0, 0, 320, 200},
    {768, 544, FLAG_WINDOW, DISPLAY_STRETCHED, 64, 72, 640, 400},
    {768, 544, FLAG_WINDOW | FLAG_2XSAI, DISPLAY_2XSAI, 64, 72, 640, 400},
    {768, 544, FLAG_WINDOW | FLAG_STRETCH, DISPLAY_STRETCHED, 0, 0, 768, 544},
    {800, 600, 0, DISPLAY_STRETCHED, 80, 100, 640, 400},
    {1024, 768, 0, DISPLAY_STRETCHED, 32, 84, 960, 600},
    {600, 400, 0, DISPLAY_PLAIN, 140, 100, 320, 200},
    {640, 400, FLAG_2XSAI, DISPLAY_2XSAI, 0, 0, 640, 400},
    {640, 480, FLAG_2XSAI | FLAG_STRETCH, DISPLAY_2XSAI_STRETCHED, 0, 0, 640, 480},
    {1280, 1024, FLAG_2XSAI, DISPLAY_2XSAI_STRETCHED, 0, 112, 1280, 800},
    {639, 480, FLAG_2XSAI, DISPLAY_PLAIN, 159, 140, 320, 200},
    {300, 200, 0, DISPLAY_PLAIN, -10, 0, 320, 200},
    {801, 600, 0, DISPLAY_STRETCHED, 80, 100, 640, 400},
};

class DisplayLayout : public testing::TestWithParam<LayoutCase> {
  protected:
    void TearDown() override { display_release(); }
};

TEST_P(DisplayLayout, MatchesWorkedResult) {
    const LayoutCase &c = GetParam();
    display_configure(c.width, c.height, c.flags, c.width, c.height);
    EXPECT_EQ(display_mode, c.mode);
    EXPECT_EQ(present_x, c.x);
    EXPECT_EQ(present_y, c.y);
    EXPECT_EQ(present_w, c.w);
    EXPECT_EQ(present_h, c.h);
    // The 640x400 buffer exists exactly in the 2xSaI modes.
    EXPECT_EQ(xsai_buffer != nullptr, (c.mode & DISPLAY_2XSAI) != 0);
    if (xsai_buffer) {
        EXPECT_EQ(xsai_buffer->w, 640);
        EXPECT_EQ(xsai_buffer->h, 400);
        EXPECT_EQ(bitmap_color_depth(xsai_buffer), 32);
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedResults, DisplayLayout, testing::ValuesIn(layout_cases),
                         [](const testing::TestParamInfo<LayoutCase> &info) {
                             const LayoutCase &c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    "_flags" + std::to_string(c.flags);
                         });

TEST(DisplayLayoutTest, CentresOnTheScreenActuallyOpened) {
    // Asked for 800x600 but given 1024x768: the 640x400 picture centres on the real screen.
    display_configure(800, 600, 0, 1024, 768);
    EXPECT_EQ(display_mode, DISPLAY_STRETCHED);
    EXPECT_EQ(present_x, 512 - 320);
    EXPECT_EQ(present_y, 384 - 200);
    // No display open: SCREEN_W and SCREEN_H read 0.
    display_configure(600, 400, 0, 0, 0);
    EXPECT_EQ(present_x, -160);
    EXPECT_EQ(present_y, -100);
    display_release();
}

TEST(DisplayLayoutTest, ReleaseWithoutBufferDoesNothing) {
    display_configure(768, 544, FLAG_WINDOW, 768, 544);
    ASSERT_EQ(xsai_buffer, nullptr);
    display_release();
    EXPECT_EQ(xsai_buffer, nullptr);
}

// A frame with a distinct colour in each corner and two dots inside.
struct FrameMark {
    int x, y, rgb;
};
const FrameMark frame_marks[] = {
    {0, 0, 0xff0000}, {319, 199, 0x0000ff}, {100, 50, 0x00ff00}, {10, 5, 0x090909}};

BITMAP *make_frame() {
    BITMAP *frame = create_bitmap_ex(32, 320, 200);
    clear_to_color(frame, makecol(10, 20, 30));
    for (const FrameMark &m : frame_marks)
        putpixel(frame, m.x, m.y, makecol(m.rgb >> 16, m.rgb >> 8 & 0xff, m.rgb & 0xff));
    return frame;
}

// The plain and stretched modes: each frame pixel becomes a square of `scale` screen
// pixels from the rectangle's origin, clipped by the screen; around the rectangle the
// screen is neither drawn on nor cleared.
struct PresentCase {
    const char *name;
    int width, height, flags;
    int x, y, scale; // where the frame's top-left lands, and its size on screen
};
const PresentCase present_cases[] = {
    {"plain_centred", 600, 400, 0, 140, 100, 1},
    {"stretched_by_the_whole_factor", 768, 544, FLAG_WINDOW, 64, 72, 2},
    {"negative_origin_clipped", 300, 200, 0, -10, 0, 1},
};
void PrintTo(const PresentCase &c, std::ostream *os) {
    *os << c.name;
}

class PresentAt : public testing::TestWithParam<PresentCase> {};

TEST_P(PresentAt, FramePixelsLandInTheRectangle) {
    const PresentCase &c = GetParam();
    const int around = rgb(1, 1, 1);
    FakeScreen fake(c.width, c.height);
    clear_to_color(fake.bitmap, makecol(1, 1, 1));
    display_configure(c.width, c.height, c.flags, c.width, c.height);
    BITMAP *frame = make_frame();
    present(frame);
    destroy_bitmap(frame);
    auto on_screen = [&](int x, int y) { return x >= 0 && y >= 0 && x < c.width && y < c.height; };
    for (const FrameMark &m : frame_marks)
        for (int dy = 0; dy < c.scale; dy++)
            for (int dx = 0; dx < c.scale; dx++) {
                const int x = c.x + m.x * c.scale + dx, y = c.y + m.y * c.scale + dy;
                if (on_screen(x, y)) {
                    EXPECT_EQ(rgb_at(fake.bitmap, x, y), m.rgb) << "frame " << m.x << "," << m.y;
                }
            }
    const int right = c.x + 320 * c.scale, bottom = c.y + 200 * c.scale;
    const int outside[][2] = {
        {c.x - 1, c.y}, {right, bottom - 1}, {c.x, c.y - 1}, {right - 1, bottom}};
    for (const auto &o : outside) {
        if (on_screen(o[0], o[1])) {
            EXPECT_EQ(rgb_at(fake.bitmap, o[0], o[1]), around)
                << "drawn at " << o[0] << "," << o[1];
        }
    }
    display_release();
}
INSTANTIATE_TEST_SUITE_P(Modes, PresentAt, testing::ValuesIn(present_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A picture of another size than the screen's 320x200 (a splash image, say) is shown
// within its own size on a black frame, its top-left part when it is larger, in every
// mode: nothing is read past its edges. Points next to the picture's edge are left out,
// where the enlarger blends the two sides.
TEST(PresentTest, PictureOfAnotherSizeIsShownOnABlackFrame) {
    const struct {
        int width, height, flags;
    } modes[] = {{640, 400, 0},
                 {768, 544, FLAG_WINDOW},
                 {768, 544, FLAG_STRETCH},
                 {640, 400, FLAG_2XSAI},
                 {1280, 1024, FLAG_2XSAI}};
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {100, 100}, {320, 100}, {320, 199}, {1000, 50}, {319, 200}};
    const int ink = rgb(200, 40, 90);
    for (const auto &m : modes) {
        FakeScreen fake(m.width, m.height);
        display_configure(m.width, m.height, m.flags, m.width, m.height);
        for (const auto &size : sizes) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " in mode "
                                            << display_mode << " at " << m.width);
            clear_to_color(fake.bitmap, makecol(1, 1, 1));
            BITMAP *picture = create_bitmap_ex(32, size.w, size.h);
            clear_to_color(picture, makecol(200, 40, 90));
            present(picture);
            destroy_bitmap(picture);
            for (int ly = 1; ly < 200; ly += 6) {
                for (int lx = 1; lx < 320; lx += 6) {
                    bool inside = lx < size.w && ly < size.h;
                    bool near_edge = (lx >= size.w - 2 && lx <= size.w + 1 && ly < size.h + 2) ||
                                     (ly >= size.h - 2 && ly <= size.h + 1 && lx < size.w + 2);
                    if (near_edge) continue;
                    int x = present_x + (2 * lx + 1) * present_w / 640;
                    int y = present_y + (2 * ly + 1) * present_h / 400;
                    ASSERT_EQ(rgb_at(fake.bitmap, x, y), inside ? ink : 0)
                        << "logical " << lx << "," << ly;
                }
            }
        }
        display_release();
    }
}

// In the 2xSaI modes a one-pixel diagonal must come out as the enlarger's staircase: two
// adjacent pixels of the line in every output row, one step further right on each, and
// nothing mixed. Plain doubling or a stretch repeats each source row, so two output rows
// in a row would start at the same column; a flat frame could not tell them apart.
struct DiagonalCase {
    int width, height, mode, scale; // scale: screen pixels per enlarged pixel
};

TEST(PresentTest, TwoXSaIModesShowTheEnlargersStaircase) {
    const DiagonalCase cases[] = {
        {640, 400, DISPLAY_2XSAI, 1},
        {1280, 1024, DISPLAY_2XSAI_STRETCHED, 2},
    };
    const int ground = rgb(10, 20, 30), ink = rgb(255, 255, 0);
    for (const DiagonalCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        FakeScreen fake(c.width, c.height);
        display_configure(c.width, c.height, FLAG_2XSAI, c.width, c.height);
        ASSERT_EQ(display_mode, c.mode);
        ASSERT_NE(xsai_buffer, nullptr);
        clear_to_color(xsai_buffer, makecol(7, 7, 7)); // the whole buffer must be rewritten
        BITMAP *frame = create_bitmap_ex(32, 320, 200);
        clear_to_color(frame, makecol(10, 20, 30));
        for (int i = 0; i < 200; i++) putpixel(frame, 20 + i, i, makecol(255, 255, 0));
        present(frame);
        // Every enlarged row but the last two, which repeat the frame's bottom row.
        int first_of_row0 = -1;
        for (int y = 0; y < 398; y++) {
            int sy = present_y + c.scale * y, first = -1, count = 0;
            for (int x = 0; x < 640; x++) {
                int p = rgb_at(fake.bitmap, present_x + c.scale * x, sy);
                ASSERT_TRUE(p == ink || p == ground) << "mixed or stale at " << x << "," << y;
                if (p == ink && first < 0) first = x;
                count += p == ink;
            }
            ASSERT_EQ(count, 2) << "row " << y;
            ASSERT_EQ(rgb_at(fake.bitmap, present_x + c.scale * (first + 1), sy), ink)
                << "row " << y;
            if (y == 0) first_of_row0 = first;
            ASSERT_EQ(first, first_of_row0 + y) << "row " << y;
        }
        EXPECT_EQ(first_of_row0, 40);
        destroy_bitmap(frame);
        display_release();
    }
}

} // namespace

// --- full screen and back ------------------------------------------------------------

namespace {

// A library that opens each mode it is asked for as a memory screen of the asked size,
// and refuses full screen when told to, closing what was open as a failed set_gfx_mode
// does.
struct FakeModes {
    struct Asked {
        int card, w, h;
    };
    std::vector<Asked> asked;
    bool refuse_full = false;
    BITMAP *open = nullptr;
};
FakeModes modes;

int fake_set_mode(int card, int w, int h, int, int) {
    modes.asked.push_back({card, w, h});
    if (modes.open) destroy_bitmap(modes.open);
    modes.open = nullptr;
    screen = nullptr;
    if (card == GFX_AUTODETECT_FULLSCREEN && modes.refuse_full) return -1;
    modes.open = create_bitmap_ex(32, w, h);
    clear_bitmap(modes.open);
    screen = modes.open;
    return 0;
}

// A window manager that knows the full-screen state, and what was asked of it.
bool manager_runs = false;
std::vector<std::pair<bool, size_t>> manager_asked; // state asked, modes opened before

bool fake_manager_answers() {
    return manager_runs;
}

void fake_window_fullscreen(bool on) {
    manager_asked.push_back({on, modes.asked.size()});
}

int fake_desktop(int *w, int *h) {
    *w = 1024;
    *h = 768;
    return 0;
}

class DisplaySwitch : public testing::Test {
  protected:
    BITMAP *saved_screen = screen;
    BITMAP *frame = nullptr;
    void SetUp() override {
        modes = FakeModes{};
        hooks.set_gfx_mode = fake_set_mode;
        hooks.desktop_size = fake_desktop;
        hooks.window_manager_answers = fake_manager_answers;
        hooks.window_fullscreen = fake_window_fullscreen;
        manager_runs = false;
        manager_asked.clear();
        frame = make_frame();
    }
    void TearDown() override {
        display_release();
        if (modes.open) destroy_bitmap(modes.open);
        screen = saved_screen;
        hooks_restore();
        destroy_bitmap(frame);
    }
    void expect_rectangle(int x, int y, int w, int h) {
        EXPECT_EQ(present_x, x);
        EXPECT_EQ(present_y, y);
        EXPECT_EQ(present_w, w);
        EXPECT_EQ(present_h, h);
    }
};

// Without a window manager full screen is the library's own mode at the desktop's
// size, the picture scaled by the largest whole factor and
// centred; back, the window has the size settings.ini gives. After each switch the
// frame that was shown is on the new screen at once.
TEST_F(DisplaySwitch, FullScreenAtTheDesktopSizeAndBackToTheSettingsWindow) {
    display_setup(768, 544, FLAG_WINDOW, "settings.ini");
    ASSERT_EQ(modes.asked.size(), 1u);
    EXPECT_EQ(modes.asked[0].card, GFX_AUTODETECT_WINDOWED);
    present(frame);
    const unsigned switches = display_switch_count;

    display_toggle_fullscreen();
    ASSERT_EQ(modes.asked.size(), 2u);
    EXPECT_EQ(modes.asked[1].card, GFX_AUTODETECT_FULLSCREEN);
    EXPECT_EQ(modes.asked[1].w, 1024);
    EXPECT_EQ(modes.asked[1].h, 768);
    EXPECT_TRUE(display_is_fullscreen());
    EXPECT_EQ(display_mode, DISPLAY_STRETCHED);
    expect_rectangle(32, 84, 960, 600);
    EXPECT_EQ(rgb_at(screen, 32, 84), rgb(255, 0, 0)) << "the frame is not shown again";
    EXPECT_EQ(rgb_at(screen, 32 + 300, 84 + 150), rgb(0, 255, 0));
    EXPECT_EQ(display_switch_count, switches + 1);

    display_toggle_fullscreen();
    ASSERT_EQ(modes.asked.size(), 3u);
    EXPECT_EQ(modes.asked[2].card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked[2].w, 768);
    EXPECT_EQ(modes.asked[2].h, 544);
    EXPECT_FALSE(display_is_fullscreen());
    expect_rectangle(64, 72, 640, 400);
    EXPECT_EQ(rgb_at(screen, 64, 72), rgb(255, 0, 0));
    EXPECT_TRUE(manager_asked.empty()) << "a window manager was asked where none runs";
}

// Stretch and Super2xSaI stay as settings.ini asks in full screen too.
TEST_F(DisplaySwitch, StretchAndTwoXSaIFollowTheNewSize) {
    display_setup(640, 400, FLAG_WINDOW | FLAG_2XSAI | FLAG_STRETCH, "settings.ini");
    EXPECT_EQ(display_mode, DISPLAY_2XSAI_STRETCHED);
    display_toggle_fullscreen();
    EXPECT_EQ(display_mode, DISPLAY_2XSAI_STRETCHED);
    expect_rectangle(0, 0, 1024, 768);
    display_toggle_fullscreen();
    EXPECT_EQ(display_mode, DISPLAY_2XSAI_STRETCHED);
    expect_rectangle(0, 0, 640, 400);
}

// A switch the library refuses leaves the game in its window, as it was, with one line.
TEST_F(DisplaySwitch, RefusedSwitchKeepsTheWindowWithOneLine) {
    display_setup(768, 544, FLAG_WINDOW, "settings.ini");
    present(frame);
    modes.refuse_full = true;
    testing::internal::CaptureStderr();
    display_toggle_fullscreen();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("full screen"), std::string::npos) << err;
    EXPECT_FALSE(display_is_fullscreen());
    ASSERT_NE(screen, nullptr) << "the window was not opened again";
    EXPECT_EQ(screen->w, 768);
    EXPECT_EQ(modes.asked.back().card, GFX_AUTODETECT_WINDOWED);
    expect_rectangle(64, 72, 640, 400);
    EXPECT_EQ(rgb_at(screen, 64, 72), rgb(255, 0, 0)) << "the frame is not shown again";
}

// Under a window manager full screen is the game's own window at the desktop's size in
// the manager's full-screen state: the state asked for once the window has that size,
// and given up before the window goes back to the settings' size. Without a manager
// (the fixture's other tests) the library's full-screen mode is used and nothing is
// asked.
TEST_F(DisplaySwitch, UnderAWindowManagerTheOwnWindowTakesTheFullScreenState) {
    manager_runs = true;
    display_setup(768, 544, FLAG_WINDOW, "settings.ini");
    present(frame);
    display_toggle_fullscreen();
    ASSERT_EQ(modes.asked.size(), 2u);
    EXPECT_EQ(modes.asked[1].card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked[1].w, 1024);
    EXPECT_EQ(modes.asked[1].h, 768);
    EXPECT_TRUE(display_is_fullscreen());
    expect_rectangle(32, 84, 960, 600);
    EXPECT_EQ(rgb_at(screen, 32, 84), rgb(255, 0, 0)) << "the frame is not shown again";
    ASSERT_EQ(manager_asked.size(), 1u);
    EXPECT_TRUE(manager_asked[0].first);
    EXPECT_EQ(manager_asked[0].second, 2u) << "asked before the window had the screen's size";

    display_toggle_fullscreen();
    ASSERT_EQ(modes.asked.size(), 3u);
    EXPECT_EQ(modes.asked[2].card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked[2].w, 768);
    EXPECT_FALSE(display_is_fullscreen());
    expect_rectangle(64, 72, 640, 400);
    ASSERT_EQ(manager_asked.size(), 2u);
    EXPECT_FALSE(manager_asked[1].first);
    EXPECT_EQ(manager_asked[1].second, 2u) << "the state was left after the window shrank";
}

// Started full screen under a window manager: the same full screen as the switch
// gives, at the desktop's size; the switch then goes to the settings' window.
TEST_F(DisplaySwitch, StartedFullScreenUnderAWindowManagerTakesItsState) {
    manager_runs = true;
    display_setup(800, 600, 0, "settings.ini");
    ASSERT_EQ(modes.asked.size(), 1u);
    EXPECT_EQ(modes.asked[0].card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked[0].w, 1024);
    EXPECT_EQ(modes.asked[0].h, 768);
    EXPECT_TRUE(display_is_fullscreen());
    expect_rectangle(32, 84, 960, 600);
    ASSERT_EQ(manager_asked.size(), 1u);
    EXPECT_TRUE(manager_asked[0].first);
    display_toggle_fullscreen();
    EXPECT_FALSE(display_is_fullscreen());
    EXPECT_EQ(modes.asked.back().card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked.back().w, 800);
    ASSERT_EQ(manager_asked.size(), 2u);
    EXPECT_FALSE(manager_asked[1].first);
}

// Started full screen ([gfx] window = 0), the switch goes to the settings' window.
TEST_F(DisplaySwitch, StartedFullScreenSwitchesToTheWindow) {
    display_setup(800, 600, 0, "settings.ini");
    EXPECT_TRUE(display_is_fullscreen());
    display_toggle_fullscreen();
    EXPECT_FALSE(display_is_fullscreen());
    EXPECT_EQ(modes.asked.back().card, GFX_AUTODETECT_WINDOWED);
    EXPECT_EQ(modes.asked.back().w, 800);
}

} // namespace

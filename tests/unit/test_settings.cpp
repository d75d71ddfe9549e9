// test_settings.cpp -- reading the display keys of settings.ini
#include <gtest/gtest.h>

#include "display/display.h"
#include "shell/settings.h"
#include "test_support.h"

namespace {

struct SettingsCase {
    const char *name;
    const char *text; // null: no settings.ini at all
    int width, height, flags;
    int frame_cap = 0;
};

const SettingsCase settings_cases[] = {
    {"NoFile", nullptr, 768, 544, FLAG_WINDOW},
    {"NoGfxSection", "[sound]\ndigi_card = 0\n", 768, 544, FLAG_WINDOW},
    {"EmptyFile", "", 768, 544, FLAG_WINDOW},
    {"AllSet",
     "[gfx]\nwidth = 1280\nheight = 1024\nwindow = 0\nstretch = 1\n2xSAI = 1\nframe_cap = 1\n",
     1280, 1024, FLAG_STRETCH | FLAG_2XSAI, 1},
    {"NegativeFlagsCountAsOn", "[gfx]\nwindow = -1\nstretch = -5\n2xSAI = -2\nframe_cap = -3\n",
     768, 544, FLAG_WINDOW | FLAG_STRETCH | FLAG_2XSAI, 1},
    {"NonNumbersReadAsZero", "[gfx]\nwidth = wide\nheight = tall\nwindow = yes\nframe_cap = on\n",
     0, 0, 0, 0},
    {"NegativeSizesPassedOn", "[gfx]\nwidth = -320\nheight = -200\n", -320, -200, FLAG_WINDOW},
    {"KeysOutsideGfxIgnored", "width = 100\n[other]\nheight = 50\n", 768, 544, FLAG_WINDOW},
};

void PrintTo(const SettingsCase &c, std::ostream *os) {
    *os << c.name;
}

class SettingsRead : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsRead, GivesSizesAndFlags) {
    const SettingsCase &c = GetParam();
    ScratchDir dir;
    if (c.text) dir.write("settings.ini", c.text);
    set_config_file("settings.ini");
    GfxSettings gfx = settings_read_gfx();
    EXPECT_EQ(gfx.width, c.width);
    EXPECT_EQ(gfx.height, c.height);
    EXPECT_EQ(gfx.flags, c.flags);
    EXPECT_EQ(gfx.frame_cap, c.frame_cap);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsRead, testing::ValuesIn(settings_cases),
                         [](const testing::TestParamInfo<SettingsCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

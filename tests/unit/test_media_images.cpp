// test_media_images.cpp -- the generated pictures, font and level: sizes, layout, glyphs,
// and a cave both characters can climb with the game's own movement
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <queue>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/controls.h"
#include "game/level.h"
#include "game/movement.h"
#include "game/player.h"
#include "game/round.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"
#include "test_support.h"

namespace {

const int GREEN = rgb(68, 204, 68);
const int MASK = rgb(255, 0, 255);

BITMAP *load_media(const std::string &name) {
    return load_bitmap(run_path("media/" + name).c_str(), nullptr);
}

// Counts the pixels of a rectangle for which `pick` says yes.
template <typename F> int count_pixels(BITMAP *b, int x0, int y0, int w, int h, F pick) {
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) n += pick(rgb_at(b, x, y)) ? 1 : 0;
    return n;
}

bool same_cells(BITMAP *b, int x0, int x1, int w, int h) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (getpixel(b, x0 + x, y) != getpixel(b, x1 + x, y)) return false;
    return true;
}

// ---------------------------------------------------------------- sprite sheets

struct SheetCase {
    const char *file;
    int frames, w, h, hot_y;
    bool character;   // holds player-one green for the player-two copy to turn cyan
    bool feet_on_hot; // the anchor row is the bottom row and the feet stand on it
};

const SheetCase sheet_cases[] = {
    {"pib-bubble.pcx", 2, 48, 42, 28, true, false},
    {"pib-walk.pcx", 2, 20, 17, 16, true, true},
    {"pib-blow.pcx", 3, 20, 19, 18, true, true},
    {"pib-jump.pcx", 2, 20, 17, 16, true, true},
    {"hurry-up.pcx", 2, 68, 6, 3, false, false},
    {"item/banana.pcx", 1, 16, 16, 15, false, false},
    {"bubbles-grow.pcx", 4, 16, 16, 8, false, false},
    {"bubbles-pop.pcx", 3, 16, 16, 8, false, false},
};

void PrintTo(const SheetCase &c, std::ostream *os) {
    *os << c.file;
}

class SpriteSheet : public testing::TestWithParam<SheetCase> {};

TEST_P(SpriteSheet, HasTheFrameLayoutTheGameCuts) {
    const SheetCase &c = GetParam();
    BITMAP *sheet = load_media(c.file);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->w, c.frames * c.w);
    EXPECT_EQ(sheet->h, c.h);
    for (int f = 0; f < c.frames; f++) {
        SCOPED_TRACE("frame " + std::to_string(f));
        auto is_mask = [](int p) { return p == MASK; };
        int masked = count_pixels(sheet, f * c.w, 0, c.w, c.h, is_mask);
        EXPECT_GT(masked, 0) << "no transparent pixels";
        EXPECT_LT(masked, c.w * c.h) << "an empty frame";
        if (c.character) {
            EXPECT_GT(count_pixels(sheet, f * c.w, 0, c.w, c.h, [](int p) { return p == GREEN; }),
                      20);
        }
        if (c.feet_on_hot) {
            EXPECT_GT(
                count_pixels(sheet, f * c.w, c.hot_y, c.w, 1, [](int p) { return p != MASK; }), 2)
                << "the feet do not reach the anchor row";
        }
        // Each frame of an animation shows something new.
        for (int g = 0; g < f; g++)
            EXPECT_FALSE(same_cells(sheet, g * c.w, f * c.w, c.w, c.h)) << "same as frame " << g;
    }
    destroy_bitmap(sheet);
}

INSTANTIATE_TEST_SUITE_P(Media, SpriteSheet, testing::ValuesIn(sheet_cases),
                         [](const testing::TestParamInfo<SheetCase> &info) {
                             std::string name;
                             for (const char *p = info.param.file; *p && *p != '.'; p++)
                                 if (isalnum((unsigned char)*p)) name += *p;
                             return name;
                         });

// A shade close to the green but not equal would stay green on player two's copy.
TEST(SpriteSheets, CharactersHoldNoNearGreenThatPlayerTwoWouldKeep) {
    auto near_green = [](int p) {
        int dr = ((p >> 16) & 255) - 68, dg = ((p >> 8) & 255) - 204, db = (p & 255) - 68;
        return p != GREEN && std::abs(dr) + std::abs(dg) + std::abs(db) < 24;
    };
    for (const SheetCase &c : sheet_cases) {
        if (!c.character) continue;
        SCOPED_TRACE(c.file);
        BITMAP *sheet = load_media(c.file);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(count_pixels(sheet, 0, 0, sheet->w, sheet->h, near_green), 0);
        destroy_bitmap(sheet);
    }
}

// Green by eye: a clearly coloured pixel whose hue lies between yellow-green and
// blue-green (75 to 160 degrees). Player two's cyan (0, 255, 204) is at 168 degrees.
bool looks_green(int p) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi != g || hi < 48 || hi - lo < hi / 4) return false;
    const double hue = 120.0 + 60.0 * double(b - r) / double(hi - lo);
    return hue >= 75.0 && hue <= 160.0;
}

// Player two's copy, as the game loads and recolours it, holds no green at all: every
// part meant to follow the body is the body colour, and the rest suits both bodies.
TEST(SpriteSheets, PlayerTwosCopyHoldsNoGreen) {
    EXPECT_TRUE(looks_green(GREEN));
    EXPECT_FALSE(looks_green(rgb(0, 255, 204)));
    for (const SheetCase &c : sheet_cases) {
        if (!c.character) continue;
        SCOPED_TRACE(c.file);
        PlayerSheets *sheets = player_sheets_load(run_path(std::string("media/") + c.file).c_str());
        BITMAP *two = sheets->sheet[1];
        EXPECT_GT(count_pixels(sheets->sheet[0], 0, 0, two->w, two->h, looks_green), 0);
        EXPECT_EQ(count_pixels(two, 0, 0, two->w, two->h, looks_green), 0);
        player_sheets_free(&sheets);
    }
}

// The in-bubble figure is the walking figure, so its feet sit on the anchor row too.
TEST(SpriteSheets, InBubbleFigureStandsOnItsAnchorRow) {
    BITMAP *sheet = load_media("pib-bubble.pcx");
    ASSERT_NE(sheet, nullptr);
    const int feet = rgb(255, 170, 40);
    for (int f = 0; f < 2; f++) {
        int lowest = -1;
        for (int y = 0; y < sheet->h; y++)
            if (count_pixels(sheet, f * 48, y, 48, 1, [&](int p) { return p == feet; })) lowest = y;
        EXPECT_GE(lowest, 28);
        EXPECT_LE(lowest, 29);
    }
    destroy_bitmap(sheet);
}

// ---------------------------------------------------------------- pictures

TEST(Pictures, SplashesFillTheScreenAndTheTitleFitsAboveItsText) {
    for (const char *name : {"hastemoot.pcx", "title.pcx"}) {
        SCOPED_TRACE(name);
        BITMAP *b = load_media(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->w, 320);
        EXPECT_EQ(b->h, 200);
        // A picture, not a flat fill: plenty of colours.
        std::unordered_set<int> colours;
        for (int y = 0; y < b->h; y += 2)
            for (int x = 0; x < b->w; x += 2) colours.insert(rgb_at(b, x, y));
        EXPECT_GT(colours.size(), 12u);
        destroy_bitmap(b);
    }
    BITMAP *title = load_media("pluffet.pcx");
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->w, 320);
    EXPECT_LE(title->h, 56) << "the title screen's first line is at y 56";
    EXPECT_GT(count_pixels(title, 0, 0, title->w, title->h, [](int p) { return p == MASK; }), 0)
        << "drawn with draw_sprite: needs a transparent surround";
    destroy_bitmap(title);
}

// ---------------------------------------------------------------- the font

class Font : public testing::Test {
  protected:
    static FONT *f;
    static void SetUpTestSuite() {
        f = load_font(run_path("media/pffont.pcx").c_str(), nullptr, nullptr);
    }
    static void TearDownTestSuite() {
        if (f) destroy_font(f);
        f = nullptr;
    }
    // Draws one glyph in white on black; the number of lit pixels, and the lowest and
    // rightmost of them.
    struct Ink {
        int pixels = 0, bottom = -1, right = -1;
    };
    Ink ink_of(int code) {
        BITMAP *b = create_bitmap(16, 16);
        clear_to_color(b, makecol(0, 0, 0));
        textprintf_ex(b, f, 0, 0, makecol(255, 255, 255), -1, "%c", code);
        Ink ink;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if (rgb_at(b, x, y) != 0) {
                    ink.pixels++;
                    ink.bottom = std::max(ink.bottom, y);
                    ink.right = std::max(ink.right, x);
                }
        destroy_bitmap(b);
        return ink;
    }
    std::vector<int> picture_of(int code) {
        BITMAP *b = create_bitmap(8, 8);
        clear_to_color(b, makecol(0, 0, 0));
        textprintf_ex(b, f, 0, 0, makecol(255, 255, 255), -1, "%c", code);
        std::vector<int> p;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) p.push_back(rgb_at(b, x, y));
        destroy_bitmap(b);
        return p;
    }
};
FONT *Font::f = nullptr;

TEST_F(Font, HasAnEightByEightGlyphForEveryCodeTheGameWrites) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text_height(f), 8);
    std::vector<int> codes;
    for (int c = 33; c <= 126; c++) codes.push_back(c);  // every printable character
    for (int c = 128; c <= 137; c++) codes.push_back(c); // counter digits
    for (int c = 144; c <= 154; c++) codes.push_back(c); // banner digits and the ready mark
    for (int code : codes) {
        SCOPED_TRACE("glyph " + std::to_string(code));
        char text[2] = {char(code), 0};
        EXPECT_EQ(text_length(f, text), 8);
        Ink ink = ink_of(code);
        EXPECT_GT(ink.pixels, 1) << "blank";
        EXPECT_LE(ink.right, 7);
        EXPECT_LE(ink.bottom, 7);
    }
    EXPECT_EQ(ink_of(' ').pixels, 0);
}

// The level number is drawn over a black box 6 pixels high: the counter digits keep
// inside it. All three digit sets must tell their ten digits apart.
TEST_F(Font, DigitSetsAreDistinctAndCounterDigitsFitTheCornerBox) {
    ASSERT_NE(f, nullptr);
    for (int first : {int('0'), 128, 144}) {
        SCOPED_TRACE("digits from " + std::to_string(first));
        for (int d = 0; d < 10; d++) {
            if (first == 128) {
                EXPECT_LE(ink_of(first + d).bottom, 5) << "digit " << d;
            }
            for (int e = 0; e < d; e++)
                EXPECT_NE(picture_of(first + d), picture_of(first + e)) << d << " and " << e;
        }
    }
}

// A one-colour font takes the colour each text asks for; a colour font would not.
TEST_F(Font, TextTakesTheColourAskedFor) {
    ASSERT_NE(f, nullptr);
    BITMAP *b = create_bitmap(8, 8);
    clear_to_color(b, makecol(0, 0, 0));
    textout_ex(b, f, "A", 0, 0, makecol(68, 204, 68), -1);
    std::unordered_set<int> seen;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) seen.insert(rgb_at(b, x, y));
    EXPECT_EQ(seen, (std::unordered_set<int>{0, GREEN}));
    destroy_bitmap(b);
}

// ---------------------------------------------------------------- the level

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool solid(const Level &level, int c, int r) {
    return level_tile(&level, c, r) == TILE_SOLID;
}

// Every place a character can be, found by trying each held-key combination on every
// tick with the game's own movement step.
struct Reach {
    struct Spot {
        int x, y, jump, falling, flipped;
    };
    std::vector<Spot> resting; // standing still on something: neither jumping nor falling
    int highest_feet = 1000;   // smallest y seen
};

Reach explore(const Level &level, int start_x, int start_y) {
    Player player = {};
    player.key_left = KEY_LEFT;
    player.key_right = KEY_RIGHT;
    player.key_up = KEY_UP;
    player.key_down = KEY_DOWN;
    player.key_fire = KEY_RSHIFT;
    RoundState round = {};
    RoundEvents events;
    PlayerState &p = round.players[0];
    Pose *s = &p.pose;

    auto pack = [](const Reach::Spot &o) {
        return (long long)o.x | (long long)(o.y + 512) << 10 | (long long)o.jump << 20 |
               (long long)(o.falling != 0) << 34 | (long long)(o.flipped != 0) << 35;
    };
    const int keys[][2] = {{0, 0},      {KEY_LEFT, 0},      {KEY_RIGHT, 0},
                           {KEY_UP, 0}, {KEY_LEFT, KEY_UP}, {KEY_RIGHT, KEY_UP}};
    Reach reach;
    std::unordered_set<long long> seen;
    std::queue<Reach::Spot> todo;
    todo.push({start_x, start_y, 0, 0, 0});
    seen.insert(pack(todo.front()));
    release_all_keys();
    while (!todo.empty()) {
        Reach::Spot at = todo.front();
        todo.pop();
        reach.highest_feet = std::min(reach.highest_feet, at.y);
        if (at.jump == 0 && at.falling == 0) reach.resting.push_back(at);
        // Leaving the field would index cells that do not exist: stop there.
        if (at.x < 16 || at.x > 245 || at.y < 0 || at.y > 199) continue;
        for (const auto &held : keys) {
            s->x = at.x, s->y = at.y, s->flipped = at.flipped;
            p.jump = at.jump, p.falling = at.falling, p.delay = 0, p.pending = 0;
            for (int k : held) key[k] = 1;
            movement_step(&round, 0, &level, controls_asked(&player), &events);
            release_all_keys();
            Reach::Spot next = {s->x, s->y, p.jump, p.falling, s->flipped};
            if (seen.insert(pack(next)).second) todo.push(next);
        }
    }
    return reach;
}

// The surfaces a character can stand on: runs of solid cells with an open cell above.
struct Surface {
    int row, first, last;
};
std::vector<Surface> surfaces_of(const Level &level) {
    std::vector<Surface> out;
    for (int r = 1; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLUMNS; c++) {
            if (!solid(level, c, r) || solid(level, c, r - 1)) continue;
            if (!out.empty() && out.back().row == r && out.back().last == c - 1)
                out.back().last = c;
            else
                out.push_back({r, c, c});
        }
    return out;
}

bool stands_on(const Reach &reach, const Surface &s) {
    for (const Reach::Spot &at : reach.resting) {
        if (at.y != s.row * TILE_SIZE - 1) continue;
        int left = (at.x - 14) / TILE_SIZE, right = (at.x + 2) / TILE_SIZE;
        if ((left >= s.first && left <= s.last) || (right >= s.first && right <= s.last))
            return true;
    }
    return false;
}

Level level_from_rows(const std::vector<std::string> &rows) {
    Level level = {};
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLUMNS; c++)
            level.tiles[r * LEVEL_COLUMNS + c] =
                r == 0 || r == LEVEL_ROWS - 1 || c < 2 || c >= LEVEL_COLUMNS - 2 ||
                        (r < (int)rows.size() && c < (int)rows[r].size() && rows[r][c] == '#')
                    ? TILE_SOLID
                    : 0;
    return level;
}

// The check itself: a ledge 48 pixels up is within a jump, one 56 up is not, and a ledge
// 16 pixels under the ceiling lets a jump poke the feet into the top row.
TEST(LevelReach, JumpReachMatchesTheFortyEightPixelJump) {
    std::vector<std::string> rows(LEVEL_ROWS);
    rows[18] = "..........######";               // stand at y 143: 48 above the floor's 191
    rows[17] = "..........................####"; // y 135: 56 above, far to the side
    Level level = level_from_rows(rows);
    Reach reach = explore(level, 34, 191);
    EXPECT_TRUE(stands_on(reach, {18, 10, 15}));
    EXPECT_FALSE(stands_on(reach, {17, 26, 29}));
    EXPECT_GE(reach.highest_feet, 8);

    rows[6] = "..................######"; // stand at y 47: a jump goes up to 0
    rows[12] = "..............######";
    Level high = level_from_rows(rows);
    EXPECT_LT(explore(high, 34, 191).highest_feet, 8);
}

TEST(Level01, LoadsAsAClosedCaveWithItsTileSheet) {
    std::string text = read_text(run_path("media/level01.txt"));
    Level level = {};
    int sheet = -1;
    ASSERT_TRUE(level_parse(text.data(), text.size(), &level, &sheet));
    EXPECT_EQ(sheet, 1);
    for (int c = 0; c < LEVEL_COLUMNS; c++) {
        EXPECT_TRUE(solid(level, c, 0)) << "ceiling, column " << c;
        EXPECT_TRUE(solid(level, c, LEVEL_ROWS - 1)) << "floor, column " << c;
    }
    for (int r = 0; r < LEVEL_ROWS; r++) {
        EXPECT_TRUE(solid(level, 0, r)) << "left wall, row " << r;
        EXPECT_TRUE(solid(level, LEVEL_COLUMNS - 1, r)) << "right wall, row " << r;
    }
    BITMAP *tiles = load_media("tiles01.pcx");
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->h, TILE_SIZE);
    int highest_code = *std::max_element(std::begin(level.tiles), std::end(level.tiles));
    EXPECT_GE(tiles->w, (highest_code + 1) * TILE_SIZE) << "a code beyond the sheet";
    // The brick is a whole tile, and unlike the cave behind it.
    EXPECT_EQ(count_pixels(tiles, 8, 0, 8, 8, [](int p) { return p == MASK; }), 0);
    EXPECT_FALSE(same_cells(tiles, 0, 8, 8, 8));
    destroy_bitmap(tiles);
}

TEST(Level01, BothStartsStandAndEveryPlatformIsReachableButNeverTheTopRow) {
    std::string text = read_text(run_path("media/level01.txt"));
    Level level = {};
    ASSERT_TRUE(level_parse(text.data(), text.size(), &level));
    const std::vector<Surface> surfaces = surfaces_of(level);
    EXPECT_GE(surfaces.size(), 4u) << "a cave with platforms";
    for (int start_x : {34, 224}) {
        SCOPED_TRACE("start x " + std::to_string(start_x));
        const int y = 191;
        EXPECT_TRUE(solid(level, start_x / 8, (y + 1) / 8)) << "nothing under the anchor";
        EXPECT_FALSE(solid(level, (start_x - 14) / 8, y / 8)) << "inside a wall";
        EXPECT_FALSE(solid(level, (start_x + 5) / 8, y / 8)) << "inside a wall";
        Reach reach = explore(level, start_x, y);
        for (const Surface &s : surfaces)
            EXPECT_TRUE(stands_on(reach, s))
                << "row " << s.row << " columns " << s.first << " to " << s.last;
        EXPECT_GE(reach.highest_feet, 8) << "a jump reaches into the top row";
    }
}

} // namespace

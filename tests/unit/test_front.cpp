// test_front.cpp -- splash pictures, the title screen and the credits screen
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "game/controls.h"
#include "round_fixture.h"
#include "screens/front.h"
#include "test_support.h"

namespace {

enum { YELLOW = 0xffff00, MAGENTA = 0xcc00cc, DARK_RED = 0x990000, DARK_BLUE = 0x110099 };
enum { WHITE = 0xffffff, BLACK = 0 };

struct PlacedText {
    int x, y; // left edge of the first cell
    const char *text;
    int rgb;
};

// The left edge of a text centred on x = 160 with 8-pixel cells.
int centred(const char *text) {
    return 160 - static_cast<int>(std::string(text).size()) * GLYPH / 2;
}

// Every empty row of every cell of the text (rows 2 to 7 of the fixture glyphs hold
// nothing) shows `rgb`.
bool cells_behind_are(BITMAP *bmp, const PlacedText &t, int rgb) {
    int cells = static_cast<int>(std::string(t.text).size());
    for (int x = t.x; x < t.x + cells * GLYPH; x++)
        for (int y = t.y + 2; y < t.y + GLYPH; y++)
            if (rgb_at(bmp, x, y) != rgb) return false;
    return true;
}

BITMAP *filled(int w, int h, int colour) {
    BITMAP *b = create_bitmap(w, h);
    clear_to_color(b, colour);
    return b;
}

class FrontTest : public ::testing::Test {
  protected:
    FakeScreen fake{LOGICAL_W, LOGICAL_H};
    BITMAP *buffer = nullptr;

    void SetUp() override {
        display_configure(LOGICAL_W, LOGICAL_H, FLAG_WINDOW, LOGICAL_W, LOGICAL_H);
        game_font = fixture_font();
        fixture_characters_make();
        buffer = create_bitmap(LOGICAL_W, LOGICAL_H);
    }

    void TearDown() override {
        destroy_bitmap(buffer);
        fixture_characters_release();
        destroy_font(game_font);
        game_font = nullptr;
    }
};

// --- title ----------------------------------------------------------------------------

const PlacedText title_texts[] = {
    {0, 56, "WRITTEN BY  DUNSTAN MERRICK.", GREEN},
    {0, 76, "GRAPHICS BY  CORBIN HAZELDINE.", YELLOW},
    {0, 96, "PC CONVERSION BY", MAGENTA},
    {0, 104, "ORWIN FALSTEAD", MAGENTA},
    {0, 120, "PRODUCED FOR HASTEMOOT 2006.", DARK_RED},
    {0, 184, "! PRESS FIRE FOR PLUFFET !", WHITE},
};

void expect_title_texts(BITMAP *bmp) {
    for (const PlacedText &t : title_texts) {
        int n = static_cast<int>(std::string(t.text).size());
        EXPECT_EQ(text_at(bmp, centred(t.text), t.y, t.rgb, n), t.text) << "at y " << t.y;
    }
}

// An odd width puts the picture at 160 - w / 2 rounded toward zero; its mask colour
// lets the black through, and the texts leave it visible between their glyphs.
TEST_F(FrontTest, TitleShowsPictureCentredAndTheSixLinesOverIt) {
    BITMAP *picture = filled(101, 60, makecol(200, 100, 0));
    rectfill(picture, 0, 0, 9, 9, MASK_COLOR_32);
    clear_to_color(buffer, makecol(1, 2, 3));
    title_compose(buffer, picture);
    destroy_bitmap(picture);

    EXPECT_EQ(rgb_at(buffer, 109, 30), BLACK);
    EXPECT_EQ(rgb_at(buffer, 110 + 10, 30), 0xc86400);
    EXPECT_EQ(rgb_at(buffer, 210, 30), 0xc86400);
    EXPECT_EQ(rgb_at(buffer, 211, 30), BLACK);
    EXPECT_EQ(rgb_at(buffer, 110 + 5, 5), BLACK) << "mask colour drawn";
    EXPECT_EQ(rgb_at(buffer, 0, 199), BLACK) << "buffer not cleared";
    expect_title_texts(buffer);
    // The first line at y 56 crosses the picture: its cells keep the picture behind.
    EXPECT_EQ(rgb_at(buffer, 160, 56 + 3), 0xc86400);
}

TEST_F(FrontTest, TitleWithoutItsPictureShowsTheTexts) {
    title_compose(buffer, nullptr);
    expect_title_texts(buffer);
    EXPECT_EQ(rgb_at(buffer, 160, 20), BLACK);
}

// One line of ours in the band between the title's fifth and sixth lines names the
// menu's key; the band is black around it.
TEST_F(FrontTest, TitleNamesTheMenuKeyInItsEmptyBand) {
    title_compose(buffer, nullptr);
    const char *line = "F1 FOR THE MENU";
    EXPECT_EQ(text_at(buffer, centred(line), 156, 0x00ffcc, 15), line);
    for (int y = 128; y < 184; y++) {
        if (y >= 156 && y < 164) continue;
        for (int x = 0; x < 320; x++) ASSERT_EQ(rgb_at(buffer, x, y), BLACK) << x << ", " << y;
    }
}

// The whole screen with no title media at hand: no picture, no music, texts shown; it
// stands until a choice comes.
TEST_F(FrontTest, TitleScreenRunsWithoutPictureOrMusic) {
    ScratchDir dir;
    title_screen.enter();
    title_screen.draw(buffer);
    expect_title_texts(buffer);
    EXPECT_FALSE(title_screen.tick(TickCommands{})) << "nothing on the title moves";
    EXPECT_EQ(title_screen.done(), 0);
    TickCommands go_on = {};
    go_on.menu = MENU_GO_ON;
    title_screen.tick(go_on);
    EXPECT_EQ(title_screen.done(), TITLE_GO_ON);
    title_screen.leave();
}

// What each screen makes of a tick's commands.
struct ChoiceCase {
    const char *name;
    unsigned pressed, menu;
    int title, credits; // title_choice and credits_choice
};
const ChoiceCase choice_cases[] = {
    {"nothing", 0, 0, 0, 0},
    {"esc", COMMAND_LEAVE, 0, TITLE_LEAVE, CREDITS_BACK},
    {"any_key", 0, MENU_GO_ON, TITLE_GO_ON, 0},
    {"one", 0, MENU_GO_ON | MENU_ONE, TITLE_GO_ON, 1},
    {"two", 0, MENU_GO_ON | MENU_TWO, TITLE_GO_ON, 2},
    {"skip_key", 0, MENU_GO_ON | MENU_SKIP, TITLE_GO_ON, 0},
    {"esc_with_a_key", COMMAND_LEAVE, MENU_GO_ON | MENU_ONE, TITLE_LEAVE, CREDITS_BACK},
    {"pause_and_mute", COMMAND_PAUSE | COMMAND_MUTE, 0, 0, 0},
    // F1, or a pad's Back (the second pad's here), opens the menu, never a game.
    {"menu_key", 0, MENU_OPEN, TITLE_MENU, 0},
    {"second_pad_back", 0, MENU_OPEN | MENU_TWO, TITLE_MENU, 2},
    {"esc_with_the_menu_key", COMMAND_LEAVE, MENU_OPEN, TITLE_LEAVE, CREDITS_BACK},
};

TEST(FrontChoices, TitleGoesOnOrEndsCreditsCountPlayersOrGoBack) {
    for (const ChoiceCase &c : choice_cases) {
        TickCommands t = {};
        t.pressed = c.pressed;
        t.held = c.pressed;
        t.menu = c.menu;
        EXPECT_EQ(title_choice(t), c.title) << c.name;
        EXPECT_EQ(credits_choice(t), c.credits) << c.name;
    }
}

// --- credits --------------------------------------------------------------------------

const PlacedText credits_texts[] = {
    {centred("! PLUFFET  PLUFFET !"), 0, "! PLUFFET  PLUFFET !", YELLOW},
    {128, 40, "SCORE    ROUND", MAGENTA},
    {160, 56, "00", GREEN},
    {216, 56, "01", GREEN},
    {160, 80, "00", CYAN},
    {216, 80, "01", CYAN},
    {80, 104, "TOP", DARK_RED},
    {176 - 5 * GLYPH, 104, "20000", WHITE},
    {216, 104, "20", WHITE},
    {centred("PC CONVERSION BY"), 136, "PC CONVERSION BY", YELLOW},
    {centred("ORWIN FALSTEAD"), 144, "ORWIN FALSTEAD", YELLOW},
    {centred("WRITTEN BY DUNSTAN MERRICK"), 160, "WRITTEN BY DUNSTAN MERRICK", CYAN},
    {centred("! PRESS 1 OR 2 TO PLAY !"), 176, "! PRESS 1 OR 2 TO PLAY !", WHITE},
    {232, 192, "CREDITS 10", CYAN},
};

// Over many skies some marks fall inside text cells; every cell must stay black.
TEST_F(FrontTest, CreditsTextsAndRulesInPlaceOnBlackCells) {
    for (unsigned seed = 1; seed <= 20; seed++) {
        srand(seed);
        credits_place_characters();
        credits_compose(buffer);
        for (const PlacedText &t : credits_texts) {
            int n = static_cast<int>(std::string(t.text).size());
            ASSERT_EQ(text_at(buffer, t.x, t.y, t.rgb, n), t.text) << "seed " << seed;
            ASSERT_TRUE(cells_behind_are(buffer, t, BLACK)) << t.text << ", seed " << seed;
        }
        for (int y : {19, 22, 123, 126}) {
            for (int x = 24; x <= 296; x++)
                ASSERT_EQ(rgb_at(buffer, x, y), DARK_BLUE) << x << "," << y;
            // x 23 and 297 are never under a mark of the starfield.
            EXPECT_EQ(rgb_at(buffer, 23, y), BLACK);
            EXPECT_EQ(rgb_at(buffer, 297, y), BLACK);
        }
    }
}

// Whatever the last game left (hidden, facing left, another strip, a later frame),
// both characters stand in their first walking frame beside their score rows.
TEST_F(FrontTest, CreditsShowBothCharactersInTheirFirstWalkingFrame) {
    for (int i = 0; i < 2; i++) {
        Animation *walk = players[i].sprite->animations[SLOT_WALK];
        rectfill(walk->sheet, 20, 0, 39, 16, makecol(255, 0, 0)); // frame 1 red
        credits_poses[i] = Pose{1, 2, -1, -1, SLOT_WALK, 1, 7};
        pose_set_slot(&credits_poses[i], SLOT_JUMP);
        credits_poses[i].frame = 1;
    }
    credits_poses[1].visible = 0; // as a one-player game would hide it

    credits_place_characters();
    for (int i = 0; i < 2; i++) {
        const Pose *s = &credits_poses[i];
        EXPECT_EQ(s->current, SLOT_WALK);
        EXPECT_EQ(s->frame, 0);
        EXPECT_EQ(s->tick, 0);
        EXPECT_EQ(s->visible, -1);
        EXPECT_EQ(s->flipped, 0);
    }
    credits_compose(buffer);
    // Walking frames are 20x17 with the hot spot at (14, 16); anchors (94, 64), (94, 88).
    const int rows[2] = {64, 88}, colours[2] = {GREEN, CYAN};
    for (int i = 0; i < 2; i++) {
        for (int x : {80, 99})
            for (int y : {rows[i] - 16, rows[i]})
                EXPECT_EQ(rgb_at(buffer, x, y), colours[i]) << i << ": " << x << "," << y;
        EXPECT_NE(rgb_at(buffer, 100, rows[i] - 8), colours[i]);
        EXPECT_NE(rgb_at(buffer, 79, rows[i] - 8), colours[i]);
    }
}

TEST_F(FrontTest, CreditsSkyDiffersFromCallToCall) {
    BITMAP *other = create_bitmap(LOGICAL_W, LOGICAL_H);
    credits_compose(buffer);
    credits_compose(other);
    int differing = 0;
    for (int y = 0; y < LOGICAL_H; y++)
        for (int x = 0; x < LOGICAL_W; x++)
            differing += rgb_at(buffer, x, y) != rgb_at(other, x, y);
    EXPECT_GT(differing, 0);
    destroy_bitmap(other);
}

// --- splash pictures --------------------------------------------------------------------

struct SplashCase {
    const char *name;
    bool hastemoot, title;
    std::vector<int> shown; // the pictures' colours, in the order shown
};

// Names the case in test output (the struct's padding bytes are not to be printed).
void PrintTo(const SplashCase &c, std::ostream *os) {
    *os << c.name;
}

class SplashTest : public FrontTest, public testing::WithParamInterface<SplashCase> {};

// Each picture that loads is shown until a key; then the next, and the screen is done.
TEST_P(SplashTest, EachPictureThatLoadsIsShown) {
    const SplashCase &c = GetParam();
    ScratchDir dir;
    dir.write("media/.keep", "");
    if (c.hastemoot) {
        BITMAP *b = filled(320, 200, makecol(255, 0, 0));
        save_pcx("media/hastemoot.pcx", b, nullptr);
        destroy_bitmap(b);
    }
    if (c.title) {
        // Larger than the screen: its top-left 320x200 is what shows.
        BITMAP *b = filled(400, 260, makecol(0, 0, 255));
        rectfill(b, 320, 0, 399, 259, makecol(0, 255, 0));
        save_pcx("media/title.pcx", b, nullptr);
        destroy_bitmap(b);
    }
    TickCommands key = {};
    key.menu = MENU_GO_ON;
    std::vector<int> shown;
    splash_screen.enter();
    for (int pictures = 0; !splash_screen.done() && pictures < 5; pictures++) {
        splash_screen.draw(buffer);
        shown.push_back(rgb_at(buffer, 0, 0));
        EXPECT_EQ(rgb_at(buffer, 319, 199), shown.back());
        EXPECT_FALSE(splash_screen.tick(TickCommands{})) << "a picture waits for a key";
        EXPECT_TRUE(splash_screen.tick(key));
    }
    EXPECT_EQ(splash_screen.done(), SPLASH_OVER);
    splash_screen.leave();
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SplashTest,
                         testing::Values(SplashCase{"none", false, false, {}},
                                         SplashCase{"first_only", true, false, {0xff0000}},
                                         SplashCase{"second_only", false, true, {0x0000ff}},
                                         SplashCase{"both", true, true, {0xff0000, 0x0000ff}}),
                         [](const testing::TestParamInfo<SplashCase> &i) { return i.param.name; });

// --- the game's own font ---------------------------------------------------------------

// The counter digits (128 to 137) and the banner digits and ready mark (144 to 154)
// must reach the font as their own codes, each its own drawing.
TEST(FrontFont, HighGlyphCodesDrawTheirOwnGlyphs) {
    FONT *f = load_font(run_path("media/pffont.pcx").c_str(), nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    std::set<std::vector<int>> drawings;
    std::vector<int> codes;
    for (int c = 128; c <= 137; c++) codes.push_back(c);
    for (int c = 144; c <= 154; c++) codes.push_back(c);
    BITMAP *b = create_bitmap(16, 16);
    for (int c : codes) {
        clear_bitmap(b);
        char text[2] = {static_cast<char>(c), 0};
        textout_ex(b, f, text, 0, 0, makecol(255, 255, 255), -1);
        std::vector<int> pixels;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) pixels.push_back(rgb_at(b, x, y));
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](int p) { return p != 0; }))
            << "glyph " << c << " draws nothing";
        drawings.insert(pixels);
    }
    EXPECT_EQ(drawings.size(), codes.size()) << "some codes draw the same mark";
    destroy_bitmap(b);
    destroy_font(f);
}

} // namespace

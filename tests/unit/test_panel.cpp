// test_panel.cpp -- the side panel, the item and the round banner, read back pixel by pixel
#include <gtest/gtest.h>

#include <string>

#include "game/panel.h"
#include "round_fixture.h"

// Written as 0xRRGGBB, the form in which rgb_at's results are compared.
enum {
    RED = 0x990000,
    YELLOW = 0xffff00,
    WHITE = 0xffffff,
    GREY = 0x404040, // what the bitmap held before
};

// A new game's lives.
const int four_lives[2] = {4, 4};

class Panel : public RoundFixture {
  protected:
    BITMAP *bb = nullptr;
    // create_bitmap and makecol go by Allegro's current colour depth, so the base fixture is set
    // up first. TearDown runs in the reverse order.
    void SetUp() override {
        RoundFixture::SetUp();
        bb = create_bitmap(320, 200);
        // Grey is none of the colours expected from the drawing, so a pixel that is still grey was
        // left alone, while black means a filled text cell.
        clear_to_color(bb, makecol(0x40, 0x40, 0x40));
    }
    void TearDown() override {
        destroy_bitmap(bb);
        RoundFixture::TearDown();
    }
};

TEST_F(Panel, RulesSpanTheirColumns) {
    draw_side_panel(bb, four_lives);
    struct Rule {
        int y, x0, x1;
    };
    const Rule rules[] = {{19, 264, 319},  {22, 264, 319},  {74, 272, 311},  {77, 272, 311},
                          {130, 272, 311}, {133, 272, 311}, {178, 264, 319}, {181, 264, 319}};
    for (const Rule &r : rules) {
        // ASSERT stops at the first wrong pixel, where a missing rule would otherwise report up to
        // 56 failures.
        for (int x = r.x0; x <= r.x1; x++) ASSERT_EQ(rgb_at(bb, x, r.y), RED) << x << "," << r.y;
        EXPECT_EQ(rgb_at(bb, r.x0 - 1, r.y), GREY) << "y " << r.y;
        // 319 is the bitmap's last column, so the longer rules have no pixel to their right to
        // check.
        if (r.x1 < 319) {
            EXPECT_EQ(rgb_at(bb, r.x1 + 1, r.y), GREY) << "y " << r.y;
        }
        EXPECT_EQ(rgb_at(bb, r.x0, r.y - 1), GREY) << "y " << r.y;
    }
}

TEST_F(Panel, LabelsAndFixedNumbers) {
    round.player_count = 1; // the player-two section is drawn all the same
    draw_side_panel(bb, four_lives);
    struct Text {
        int x, y, colour;
        std::string text;
    };
    const Text texts[] = {
        {280, 32, YELLOW, "1UP"},    {304, 40, GREEN, "00"},    {280, 88, YELLOW, "2UP"},
        {304, 96, CYAN, "00"},       {280, 144, YELLOW, "TOP"}, {280, 160, WHITE, "20000"},
        {264, 184, CYAN, "CREDITS"}, {288, 192, CYAN, "9"},
    };
    for (const Text &t : texts)
        EXPECT_EQ(text_at(bb, t.x, t.y, t.colour, t.text.size()), t.text) << t.x << "," << t.y;
    // Text cells are filled black behind the glyphs.
    EXPECT_EQ(rgb_at(bb, 283, 37), 0);
    // Cells are 8 by 8 pixels. The score "00" at (304, 40) covers x 304 to 319 and y 40 to 47, so
    // 319 is its last column and 303 lies just outside. The "9" at x 288 ends at 295, which leaves
    // 296 bare.
    EXPECT_EQ(rgb_at(bb, 319, 45), 0) << "the score ends at x 319";
    EXPECT_EQ(rgb_at(bb, 303, 45), GREY);
    EXPECT_EQ(rgb_at(bb, 296, 199), GREY) << "one digit of credits";
}

// One "@" per spare life, leftwards from x 312; 1 life or fewer shows none.
struct LivesCase {
    int lives[2];
    int icons[2];
};

TEST_F(Panel, LifeIcons) {
    const LivesCase cases[] = {
        {{4, 4}, {3, 3}}, {{1, 2}, {0, 1}}, {{0, -3}, {0, 0}}, {{2, 1}, {1, 0}}};
    const int rows[2] = {56, 112}, colours[2] = {GREEN, CYAN};
    for (const LivesCase &c : cases) {
        // Clears the icons of the case before, so that what is read comes from this call alone.
        clear_to_color(bb, makecol(0x40, 0x40, 0x40));
        draw_side_panel(bb, c.lives);
        for (int p = 0; p < 2; p++) {
            // Looks at four places, one more than the highest count expected, so an icon too many
            // is noticed. glyph_at is expected to give -1 for an empty place.
            for (int i = 0; i < 4; i++) {
                int x = 312 - 8 * i;
                int expected = i < c.icons[p] ? '@' : -1;
                EXPECT_EQ(glyph_at(bb, x, rows[p], colours[p]), expected)
                    << "lives " << c.lives[p] << " player " << p << " x " << x;
            }
            // The middle of the first unused place must be untouched, not merely free of a glyph:
            // with 3 icons that is x 312 - 24 + 4 = 292.
            EXPECT_EQ(rgb_at(bb, 312 - 8 * c.icons[p] + 4, rows[p] + 4), GREY);
        }
    }
}

TEST_F(Panel, ItemIsBlittedWithItsMask) {
    BITMAP *sheet = banana_sprite->animations[0]->sheet;
    // Must come before the drawing. The picture's corner lands on (100, 176), so this sheet pixel
    // would appear at (100 + 3, 176 + 5) = (103, 181).
    putpixel(sheet, 3, 5, MASK_COLOR_32);
    draw_side_panel(bb, four_lives);
    EXPECT_EQ(rgb_at(bb, 100, 176), YELLOW);
    EXPECT_EQ(rgb_at(bb, 115, 191), YELLOW);
    EXPECT_EQ(rgb_at(bb, 103, 181), GREY) << "mask colour leaves the picture";
    EXPECT_EQ(rgb_at(bb, 99, 176), GREY);
    EXPECT_EQ(rgb_at(bb, 116, 191), GREY);
    EXPECT_EQ(rgb_at(bb, 100, 175), GREY);
}

// "round" at (96, 80), a tens glyph at 144 only from round 10, the units glyph at 152,
// then "ready" and the mark; all transparent.
struct BannerCase {
    int round_number;
    int tens, units;
};

TEST_F(Panel, RoundBannerGlyphs) {
    // A digit's glyph is 144 plus the digit, so round 12 gives 145 and 146. -1 means no glyph, as
    // rounds below 10 get no leading zero.
    const BannerCase cases[] = {
        {1, -1, 145}, {9, -1, 153}, {10, 145, 144}, {12, 145, 146}, {99, 153, 153}};
    for (const BannerCase &c : cases) {
        // The banner's text has no background that would cover the glyphs of the round before, so
        // they must be wiped here.
        clear_to_color(bb, makecol(0x40, 0x40, 0x40));
        draw_round_banner(bb, c.round_number);
        EXPECT_EQ(text_at(bb, 96, 80, WHITE, 5), "round");
        EXPECT_EQ(glyph_at(bb, 144, 80, WHITE), c.tens) << c.round_number;
        EXPECT_EQ(glyph_at(bb, 152, 80, WHITE), c.units) << c.round_number;
        EXPECT_EQ(text_at(bb, 96, 96, WHITE, 7), "ready \x9a");
        // (99, 85) lies inside the cell of the "r", which spans x 96 to 103 and y 80 to 87; row 88
        // is the first one below that line.
        EXPECT_EQ(rgb_at(bb, 99, 85), GREY) << "transparent background";
        EXPECT_EQ(rgb_at(bb, 152, 88), GREY) << "one line of text";
    }
}

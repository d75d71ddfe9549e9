// test_sprite.cpp -- stepping, mirroring, drawing order and destroying of Sprites
#include <gtest/gtest.h>

#include <vector>

#include "sprite/sprite.h"
#include "test_support.h"

namespace {

const int MASK = MASK_COLOR_32;

// A colour that tells cell, column and row apart and is never the mask colour.
int cell_colour(int cell, int column, int row) {
    return makecol(20 + cell * 60, 10 + column * 20, 10 + row * 15);
}

// `frames` cells of w x h side by side, plus `extra` columns and `extra_rows` rows.
BITMAP *make_sheet(int frames, int w, int h, int extra = 0, int extra_rows = 0) {
    BITMAP *sheet = create_bitmap(frames * w + extra, h + extra_rows);
    for (int y = 0; y < sheet->h; y++)
        for (int x = 0; x < sheet->w; x++) putpixel(sheet, x, y, cell_colour(x / w, x % w, y));
    return sheet;
}

// Every test starts and ends with an empty sprite list.
class SpriteTest : public testing::Test {
  protected:
    std::vector<Sprite *> made;
    void SetUp() override { sprite_list = nullptr; }
    void TearDown() override {
        for (Sprite *s : made) sprite_destroy(s);
        sprite_list = nullptr;
    }
    Sprite *listed(int frames, int w, int h, int hot_x, int hot_y) {
        Sprite *s = sprite_create(1);
        sprite_setup_animation(s, 0, make_sheet(frames, w, h), frames, w, h, hot_x, hot_y);
        sprite_register(s);
        made.push_back(s);
        return s;
    }
};

TEST_F(SpriteTest, CreateAndSetupStartFromTheAgreedValues) {
    Sprite *s = sprite_create(3);
    EXPECT_EQ(s->animation_count, 3);
    EXPECT_EQ(s->flipped, 0);
    EXPECT_EQ(s->visible, 0);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(s->is_clone, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(s->animations[i]->sheet, nullptr);
        EXPECT_EQ(s->animations[i]->mirrored_sheet, nullptr);
    }
    BITMAP *sheet = make_sheet(2, 4, 3);
    sprite_setup_animation(s, 2, sheet, 2, 4, 3, 1, 2);
    const Animation *a = s->animations[2];
    EXPECT_EQ(a->sheet, sheet);
    ASSERT_NE(a->mirrored_sheet, nullptr);
    EXPECT_EQ(a->frame_count, 2);
    EXPECT_EQ(a->frame_width, 4);
    EXPECT_EQ(a->frame_height, 3);
    EXPECT_EQ(a->hot_x, 1);
    EXPECT_EQ(a->hot_y, 2);
    EXPECT_EQ(a->frame, 0);
    EXPECT_EQ(a->tick, 0);
    EXPECT_EQ(a->ticks_per_frame, 15);
    EXPECT_EQ(a->next_animation, 2);
    EXPECT_EQ(sprite_list, nullptr); // not listed until registered
    sprite_register(s);
    made.push_back(s);
    EXPECT_EQ(s->visible, -1);
}

struct Strip {
    int frames, ticks_per_frame, next;
};
struct StepCase {
    const char *name;
    Strip slot0, slot1;
    std::vector<std::pair<int, int>> shown; // (current, frame) after steps 1, 2, ...
};

void PrintTo(const StepCase &c, std::ostream *os) {
    *os << c.name;
}

const StepCase step_cases[] = {
    {"HoldsTheLastFrame",
     {3, 2, -1},
     {1, 1, 1},
     {{0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}},
    {"LoopsOnItsOwnSlot", {2, 2, 0}, {1, 1, 1}, {{0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 1}}},
    {"ZeroTicksMovesEveryStep", {3, 0, -1}, {1, 1, 1}, {{0, 1}, {0, 2}, {0, 2}, {0, 2}}},
    {"OneTickMovesEveryStep", {3, 1, -1}, {1, 1, 1}, {{0, 1}, {0, 2}, {0, 2}, {0, 2}}},
    {"ChainsToAnotherSlot",
     {2, 2, 1},
     {2, 1, 0},
     {{0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 1}}},
};

class SpriteStepping : public testing::TestWithParam<StepCase> {};

TEST_P(SpriteStepping, ShowsTheExpectedFrames) {
    const StepCase &c = GetParam();
    Sprite *s = sprite_create(2);
    const Strip strips[2] = {c.slot0, c.slot1};
    for (int i = 0; i < 2; i++) {
        sprite_setup_animation(s, i, make_sheet(strips[i].frames, 2, 2), strips[i].frames, 2, 2, 0,
                               0);
        s->animations[i]->ticks_per_frame = strips[i].ticks_per_frame;
        s->animations[i]->next_animation = strips[i].next;
    }
    // Leave slot 1 mid-strip so a chain into it must restart it.
    s->animations[1]->frame = strips[1].frames - 1;
    s->animations[1]->tick = 1;
    sprite_set_animation(s, 0);
    for (size_t i = 0; i < c.shown.size(); i++) {
        sprite_step(s);
        EXPECT_EQ(s->current, c.shown[i].first) << "step " << i + 1;
        EXPECT_EQ(s->animations[s->current]->frame, c.shown[i].second) << "step " << i + 1;
        EXPECT_LT(s->animations[s->current]->frame, s->animations[s->current]->frame_count);
    }
    sprite_register(s);
    sprite_destroy(s);
}

INSTANTIATE_TEST_SUITE_P(Rule, SpriteStepping, testing::ValuesIn(step_cases),
                         [](const testing::TestParamInfo<StepCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpriteTest, SetAnimationRestartsTheCurrentSlot) {
    Sprite *s = listed(3, 2, 2, 0, 0);
    for (int i = 0; i < 17; i++) sprite_step(s);
    ASSERT_EQ(s->animations[0]->frame, 1);
    ASSERT_EQ(s->animations[0]->tick, 2);
    sprite_set_animation(s, 0);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(s->animations[0]->frame, 0);
    EXPECT_EQ(s->animations[0]->tick, 0);
}

TEST_F(SpriteTest, ListStepsOnlyVisibleSpritesButSpriteStepAlwaysSteps) {
    Sprite *hidden = listed(2, 2, 2, 0, 0);
    Sprite *shown = listed(2, 2, 2, 0, 0);
    hidden->visible = 0;
    shown->visible = 1; // the blinker's value counts as visible
    sprite_list_step();
    EXPECT_EQ(hidden->animations[0]->tick, 0);
    EXPECT_EQ(shown->animations[0]->tick, 1);
    sprite_step(hidden);
    EXPECT_EQ(hidden->animations[0]->tick, 1);
}

TEST_F(SpriteTest, MirroredCopyMirrorsEachCellInPlaceOnEveryRow) {
    // Two whole 4-wide cells, a 3-wide partial cell, and rows below frame_height.
    BITMAP *sheet = make_sheet(2, 4, 2, 3, 2);
    putpixel(sheet, 0, 3, MASK);
    Sprite *s = sprite_create(1);
    sprite_setup_animation(s, 0, sheet, 2, 4, 2, 0, 0);
    BITMAP *m = s->animations[0]->mirrored_sheet;
    ASSERT_EQ(m->w, 11);
    ASSERT_EQ(m->h, 4);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(getpixel(m, x, y), getpixel(sheet, (x / 4) * 4 + 3 - x % 4, y))
                << x << "," << y;
        for (int x = 8; x < 11; x++) // the partial cell, mirrored within its 3 columns
            EXPECT_EQ(getpixel(m, x, y), getpixel(sheet, 8 + 10 - x, y)) << x << "," << y;
    }
    EXPECT_EQ(getpixel(m, 3, 3), MASK); // the mask colour is copied unchanged
    sprite_register(s);
    sprite_destroy(s);
}

TEST_F(SpriteTest, DrawsTheCurrentCellAtTheHotSpotPlainOrMirrored) {
    Sprite *s = listed(3, 4, 3, 1, 2);
    s->animations[0]->frame = 1;
    BITMAP *sheet = s->animations[0]->sheet;
    putpixel(sheet, 5, 0, MASK); // cell 1, column 1, row 0: transparent
    // The mask is copied into the mirror when it is built, so redo set-up after painting.
    destroy_bitmap(s->animations[0]->mirrored_sheet);
    sprite_setup_animation(s, 0, sheet, 3, 4, 3, 1, 2);
    s->animations[0]->frame = 1;
    sprite_set_position(s, 10, 20);
    BITMAP *dest = create_bitmap(32, 32);
    const int backdrop = makecol(1, 2, 3);
    for (int flipped : {0, -1}) {
        clear_to_color(dest, backdrop);
        s->flipped = flipped;
        sprite_list_draw(dest);
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 4; col++) {
                // The hot spot is not mirrored: the same rectangle either way.
                int src_col = flipped ? 3 - col : col;
                int want = (src_col == 1 && row == 0) ? backdrop : cell_colour(1, src_col, row);
                EXPECT_EQ(getpixel(dest, 9 + col, 18 + row), want)
                    << "flipped " << flipped << " at " << col << "," << row;
            }
        }
        // Nothing outside the cell's rectangle.
        EXPECT_EQ(getpixel(dest, 8, 18), backdrop);
        EXPECT_EQ(getpixel(dest, 13, 18), backdrop);
        EXPECT_EQ(getpixel(dest, 9, 17), backdrop);
        EXPECT_EQ(getpixel(dest, 9, 21), backdrop);
    }
    destroy_bitmap(dest);
}

TEST_F(SpriteTest, EarlierRegisteredSpriteLiesOnTopAndHiddenOnesAreNotDrawn) {
    Sprite *a = listed(1, 4, 4, 0, 0);
    Sprite *b = listed(1, 4, 4, 0, 0);
    clear_to_color(a->animations[0]->sheet, makecol(200, 0, 0));
    clear_to_color(b->animations[0]->sheet, makecol(0, 0, 200));
    sprite_set_position(a, 0, 0);
    sprite_set_position(b, 2, 0);
    BITMAP *dest = create_bitmap(8, 4);
    clear_bitmap(dest);
    sprite_list_draw(dest);
    EXPECT_EQ(rgb_at(dest, 1, 0), rgb(200, 0, 0));
    EXPECT_EQ(rgb_at(dest, 3, 0), rgb(200, 0, 0)); // overlap: A, registered first
    EXPECT_EQ(rgb_at(dest, 5, 0), rgb(0, 0, 200));
    a->visible = 0;
    clear_bitmap(dest);
    sprite_list_draw(dest);
    EXPECT_EQ(rgb_at(dest, 1, 0), 0);
    EXPECT_EQ(rgb_at(dest, 3, 0), rgb(0, 0, 200));
    destroy_bitmap(dest);
}

TEST_F(SpriteTest, SpritesOverTheEdgesAreClipped) {
    Sprite *s = listed(1, 4, 4, 0, 0);
    BITMAP *dest = create_bitmap(6, 6);
    const int backdrop = makecol(1, 2, 3);
    clear_to_color(dest, backdrop);
    sprite_set_position(s, -2, -3);
    sprite_list_draw(dest);
    EXPECT_EQ(getpixel(dest, 0, 0), cell_colour(0, 2, 3));
    EXPECT_EQ(getpixel(dest, 1, 0), cell_colour(0, 3, 3));
    EXPECT_EQ(getpixel(dest, 2, 0), backdrop);
    EXPECT_EQ(getpixel(dest, 0, 1), backdrop);
    clear_to_color(dest, backdrop);
    sprite_set_position(s, 4, 5);
    sprite_list_draw(dest);
    EXPECT_EQ(getpixel(dest, 4, 5), cell_colour(0, 0, 0));
    EXPECT_EQ(getpixel(dest, 5, 5), cell_colour(0, 1, 0));
    EXPECT_EQ(getpixel(dest, 3, 5), backdrop);
    destroy_bitmap(dest);
}

TEST_F(SpriteTest, CloneCopiesStripsButNotPlaceOrState) {
    Sprite *source = listed(3, 2, 2, 1, 1);
    source->animations[0]->frame = 2;
    source->animations[0]->tick = 4;
    source->animations[0]->ticks_per_frame = 7;
    source->animations[0]->next_animation = -1;
    source->flipped = -1;
    sprite_set_position(source, 50, 60);
    Sprite *clone = sprite_clone(source);
    const Animation *a = clone->animations[0];
    EXPECT_EQ(a->sheet, source->animations[0]->sheet);
    EXPECT_EQ(a->mirrored_sheet, source->animations[0]->mirrored_sheet);
    EXPECT_EQ(a->frame, 2);
    EXPECT_EQ(a->tick, 4);
    EXPECT_EQ(a->ticks_per_frame, 7);
    EXPECT_EQ(a->next_animation, -1);
    EXPECT_EQ(a->hot_x, 1);
    EXPECT_EQ(clone->is_clone, -1);
    EXPECT_EQ(clone->flipped, 0);
    EXPECT_EQ(clone->visible, 0);
    EXPECT_EQ(clone->next, nullptr);
    EXPECT_NE(clone->animations[0], source->animations[0]); // own records
    sprite_register(clone);
    sprite_destroy(clone);
    EXPECT_EQ(sprite_list, source);
    // The shared bitmaps outlive the clone.
    EXPECT_EQ(getpixel(source->animations[0]->sheet, 1, 1), cell_colour(0, 1, 1));
    EXPECT_EQ(getpixel(source->animations[0]->mirrored_sheet, 1, 1), cell_colour(0, 0, 1));
}

TEST_F(SpriteTest, DestroyUnlinksFromAnyPlaceInTheList) {
    Sprite *first = sprite_create(1);
    Sprite *middle = sprite_create(1);
    Sprite *last = sprite_create(1);
    for (Sprite *s : {first, middle, last}) sprite_register(s);
    ASSERT_EQ(sprite_list, last);
    sprite_destroy(middle);
    EXPECT_EQ(sprite_list, last);
    EXPECT_EQ(last->next, first);
    sprite_destroy(last);
    EXPECT_EQ(sprite_list, first);
    EXPECT_EQ(first->next, nullptr);
    sprite_destroy(first);
    EXPECT_EQ(sprite_list, nullptr);
}

TEST_F(SpriteTest, DestroyLeavesAnUnregisteredSpriteUntouched) {
    Sprite *listed_one = listed(1, 2, 2, 0, 0);
    Sprite *loose = sprite_create(1);
    BITMAP *sheet = make_sheet(1, 2, 2);
    sprite_setup_animation(loose, 0, sheet, 1, 2, 2, 0, 0);
    sprite_destroy(loose);
    EXPECT_EQ(loose->animations[0]->sheet, sheet);
    EXPECT_EQ(getpixel(sheet, 1, 1), cell_colour(0, 1, 1));
    EXPECT_EQ(sprite_list, listed_one);
    EXPECT_EQ(listed_one->next, nullptr);
    // Still a whole Sprite: it can be registered and destroyed for good.
    sprite_register(loose);
    sprite_destroy(loose);
    EXPECT_EQ(sprite_list, listed_one);
}

} // namespace

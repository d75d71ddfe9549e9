// test_sprite.cpp -- stepping poses, and mirroring, drawing and destroying Sprites' looks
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

// Every look a test makes is destroyed after it.
class SpriteTest : public testing::Test {
  protected:
    std::vector<Sprite *> made;
    void TearDown() override {
        for (Sprite *s : made) sprite_destroy(s);
    }
    Sprite *look(int frames, int w, int h, int hot_x, int hot_y) {
        Sprite *s = sprite_create(1);
        sprite_setup_animation(s, 0, make_sheet(frames, w, h), frames, w, h, hot_x, hot_y);
        made.push_back(s);
        return s;
    }
};

// A shown pose at (x, y) on slot 0's first frame.
Pose pose_at(int x, int y) {
    Pose p = {};
    p.x = x;
    p.y = y;
    p.visible = -1;
    return p;
}

TEST_F(SpriteTest, CreateAndSetupStartFromTheAgreedValues) {
    Sprite *s = sprite_create(3);
    made.push_back(s);
    EXPECT_EQ(s->animation_count, 3);
    EXPECT_EQ(s->sheets_borrowed, 0);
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

class PoseStepping : public testing::TestWithParam<StepCase> {};

// A pose steps by its strip's numbers alone: no bitmap is needed.
TEST_P(PoseStepping, ShowsTheExpectedFrames) {
    const StepCase &c = GetParam();
    const Strip strips[2] = {c.slot0, c.slot1};
    Pose pose = pose_at(0, 0);
    // Left mid-strip, so the start must restart it.
    pose.frame = 1;
    pose.tick = 1;
    pose_set_slot(&pose, 0);
    for (size_t i = 0; i < c.shown.size(); i++) {
        const Strip &s = strips[pose.current];
        pose_advance(&pose, s.frames, s.ticks_per_frame, s.next);
        EXPECT_EQ(pose.current, c.shown[i].first) << "step " << i + 1;
        EXPECT_EQ(pose.frame, c.shown[i].second) << "step " << i + 1;
        EXPECT_LT(pose.frame, strips[pose.current].frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Rule, PoseStepping, testing::ValuesIn(step_cases),
                         [](const testing::TestParamInfo<StepCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpriteTest, SetSlotRestartsTheCurrentSlot) {
    Pose pose = pose_at(0, 0);
    for (int i = 0; i < 17; i++) pose_advance(&pose, 3, 15, 0);
    ASSERT_EQ(pose.frame, 1);
    ASSERT_EQ(pose.tick, 2);
    pose_set_slot(&pose, 0);
    EXPECT_EQ(pose.current, 0);
    EXPECT_EQ(pose.frame, 0);
    EXPECT_EQ(pose.tick, 0);
}

TEST_F(SpriteTest, MirroredCopyMirrorsEachCellInPlaceOnEveryRow) {
    // Two whole 4-wide cells, a 3-wide partial cell, and rows below frame_height.
    BITMAP *sheet = make_sheet(2, 4, 2, 3, 2);
    putpixel(sheet, 0, 3, MASK);
    Sprite *s = sprite_create(1);
    made.push_back(s);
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
}

TEST_F(SpriteTest, DrawsThePosesCellAtTheHotSpotPlainOrMirrored) {
    Sprite *s = look(3, 4, 3, 1, 2);
    BITMAP *sheet = s->animations[0]->sheet;
    putpixel(sheet, 5, 0, MASK); // cell 1, column 1, row 0: transparent
    // The mask is copied into the mirror when it is built, so redo set-up after painting.
    destroy_bitmap(s->animations[0]->mirrored_sheet);
    sprite_setup_animation(s, 0, sheet, 3, 4, 3, 1, 2);
    Pose pose = pose_at(10, 20);
    pose.frame = 1;
    BITMAP *dest = create_bitmap(32, 32);
    const int backdrop = makecol(1, 2, 3);
    for (int flipped : {0, -1}) {
        clear_to_color(dest, backdrop);
        pose.flipped = flipped;
        sprite_draw(s, &pose, dest);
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

// One look drawn at two poses, as two bubbles share theirs; a hidden pose, or one on a
// slot the look has not, draws nothing.
TEST_F(SpriteTest, OneLookAtManyPosesAndHiddenOnesAreNotDrawn) {
    Sprite *s = look(1, 4, 4, 0, 0);
    clear_to_color(s->animations[0]->sheet, makecol(200, 0, 0));
    BITMAP *dest = create_bitmap(12, 4);
    clear_bitmap(dest);
    Pose a = pose_at(0, 0), b = pose_at(6, 0);
    sprite_draw(s, &a, dest);
    sprite_draw(s, &b, dest);
    EXPECT_EQ(rgb_at(dest, 1, 0), rgb(200, 0, 0));
    EXPECT_EQ(rgb_at(dest, 5, 0), 0);
    EXPECT_EQ(rgb_at(dest, 7, 0), rgb(200, 0, 0));
    clear_bitmap(dest);
    a.visible = 0;
    b.current = 1;
    sprite_draw(s, &a, dest);
    sprite_draw(s, &b, dest);
    for (int x = 0; x < 12; x++) EXPECT_EQ(rgb_at(dest, x, 0), 0) << x;
    destroy_bitmap(dest);
}

TEST_F(SpriteTest, SpritesOverTheEdgesAreClipped) {
    Sprite *s = look(1, 4, 4, 0, 0);
    BITMAP *dest = create_bitmap(6, 6);
    const int backdrop = makecol(1, 2, 3);
    clear_to_color(dest, backdrop);
    Pose pose = pose_at(-2, -3);
    sprite_draw(s, &pose, dest);
    EXPECT_EQ(getpixel(dest, 0, 0), cell_colour(0, 2, 3));
    EXPECT_EQ(getpixel(dest, 1, 0), cell_colour(0, 3, 3));
    EXPECT_EQ(getpixel(dest, 2, 0), backdrop);
    EXPECT_EQ(getpixel(dest, 0, 1), backdrop);
    clear_to_color(dest, backdrop);
    pose = pose_at(4, 5);
    sprite_draw(s, &pose, dest);
    EXPECT_EQ(getpixel(dest, 4, 5), cell_colour(0, 0, 0));
    EXPECT_EQ(getpixel(dest, 5, 5), cell_colour(0, 1, 0));
    EXPECT_EQ(getpixel(dest, 3, 5), backdrop);
    destroy_bitmap(dest);
}

// A look whose sheets are borrowed frees only its own mirrors: the sheets stay whole.
TEST_F(SpriteTest, DestroyLeavesBorrowedSheets) {
    BITMAP *sheet = make_sheet(1, 2, 2);
    Sprite *s = sprite_create(1);
    sprite_setup_animation(s, 0, sheet, 1, 2, 2, 0, 0);
    s->sheets_borrowed = -1;
    sprite_destroy(s);
    EXPECT_EQ(getpixel(sheet, 1, 1), cell_colour(0, 1, 1));
    destroy_bitmap(sheet);
}

} // namespace

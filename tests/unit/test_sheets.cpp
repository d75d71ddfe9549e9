// test_sheets.cpp -- character sheets, the player-two colours and the start-up Sprites
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/bubbles.h"
#include "game/player.h"
#include "shell/globals.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"
#include "test_support.h"

namespace {

const int GREEN = rgb(68, 204, 68), CYAN = rgb(0, 255, 204), NEAR_GREEN = rgb(68, 204, 69);

void save_sheet(const ScratchDir &dir, const std::string &name, BITMAP *sheet) {
    dir.write(name, ""); // makes the folders
    save_pcx(dir.file(name).c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

TEST(PlayerSheets, OnlyTheExactGreenTurnsCyanOnPlayerTwosCopy) {
    ScratchDir dir;
    const int colours[] = {GREEN, NEAR_GREEN, rgb(0, 255, 204), rgb(255, 0, 255), rgb(1, 2, 3)};
    BITMAP *sheet = create_bitmap(5, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            int c = colours[(x + y) % 5];
            putpixel(sheet, x, y, makecol(c >> 16, (c >> 8) & 255, c & 255));
        }
    save_sheet(dir, "media/sheet.pcx", sheet);

    PlayerSheets *sheets = player_sheets_load("media/sheet.pcx");
    ASSERT_EQ(sheets->sheet[1]->w, 5);
    ASSERT_EQ(sheets->sheet[1]->h, 3);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            int loaded = colours[(x + y) % 5];
            EXPECT_EQ(rgb_at(sheets->sheet[0], x, y), loaded) << x << "," << y;
            EXPECT_EQ(rgb_at(sheets->sheet[1], x, y), loaded == GREEN ? CYAN : loaded)
                << x << "," << y;
        }
    }
    player_sheets_free(&sheets);
    EXPECT_EQ(sheets, nullptr);
}

// Every sheet the game cuts into Animations, written out by hand from the design (not
// read from the game's own table): slot, file, frames, frame size, hot spot, ticks per
// frame, follow-on slot (-1 holds the last frame) and, for a character, its pair.
struct ExpectedSheet {
    SheetOwner owner;
    int slot;
    const char *file;
    int frames, w, h, hot_x, hot_y, ticks, next;
    PlayerSheets **pair;
};

// clang-format off
const ExpectedSheet expected_sheets[] = {
    {SHEET_PLAYER,   0, "media/pib-bubble.pcx",   2, 48, 42, 24, 28, 15,  0, &in_bubble_sheets},
    {SHEET_PLAYER,   1, "media/pib-walk.pcx",     2, 20, 17, 14, 16, 15,  1, &walk_sheets},
    {SHEET_PLAYER,   2, "media/pib-blow.pcx",     3, 20, 19, 14, 18,  3,  1, &blow_sheets},
    {SHEET_PLAYER,   3, "media/pib-jump.pcx",     2, 20, 17, 14, 16,  4,  3, &jump_sheets},
    {SHEET_HURRY_UP, 0, "media/hurry-up.pcx",     2, 68,  6, 34,  3,  5,  0, nullptr},
    {SHEET_ITEM,     0, "media/item/banana.pcx",  1, 16, 16,  8, 15, 15,  0, nullptr},
    {SHEET_BUBBLE,   0, "media/bubbles-grow.pcx", 4, 16, 16,  8,  8, 15, -1, nullptr},
    {SHEET_BUBBLE,   1, "media/bubbles-pop.pcx",  3, 16, 16,  8,  8,  5, -1, nullptr},
};
// clang-format on

// Every sheet written at its size. Column 0 of every cell is player-one green and the
// rest a colour of its own file and frame, so mirroring and recolouring both show, and
// so does which frame of which file a Sprite shows.
int frame_colour(int row, int frame) {
    return rgb(10 + row * 20, 30 + frame * 40, 40);
}

void write_all_sheets(const ScratchDir &dir) {
    int row = 0;
    for (const ExpectedSheet &e : expected_sheets) {
        BITMAP *sheet = create_bitmap(e.frames * e.w, e.h);
        for (int k = 0; k < e.frames; k++) {
            const int c = frame_colour(row, k);
            rectfill(sheet, k * e.w, 0, (k + 1) * e.w - 1, e.h - 1,
                     makecol(c >> 16, (c >> 8) & 255, c & 255));
            vline(sheet, k * e.w, 0, sheet->h - 1, makecol(68, 204, 68));
        }
        save_sheet(dir, e.file, sheet);
        row++;
    }
}

// The start-up's preparation in its order: sheets, banner and item, characters, bubble.
void build_everything() {
    sheets_load_characters();
    hurry_up_sprite = sheets_build_banner();
    banana_sprite = sheets_build_item();
    for (int i = 0; i < 2; i++) players[i].sprite = sheets_build_character(i);
    bubble_look = sheets_build_bubble();
}

class StartUpSprites : public testing::Test {
  protected:
    ScratchDir dir;
    void SetUp() override {
        write_all_sheets(dir);
        build_everything();
    }
    void TearDown() override {
        // The characters' sheets belong to the PlayerSheets; only their mirrors are theirs.
        for (Player &p : players) {
            sprite_destroy(p.sprite);
            p.sprite = nullptr;
        }
        for (Sprite *look : {hurry_up_sprite, banana_sprite, bubble_look}) sprite_destroy(look);
        hurry_up_sprite = banana_sprite = bubble_look = nullptr;
        sheets_release_characters();
    }
};

// What one Sprite shows, drawn alone on an empty field: the box it covers and the
// colour right of its green first column, or an empty box for nothing.
struct Shown {
    int left, top, w, h, colour;
};

Shown draw_alone(const Sprite *look, const Pose &pose) {
    enum { FIELD_W = 320, FIELD_H = 200 };
    const int ground = makecol(1, 2, 3);
    BITMAP *field = create_bitmap(FIELD_W, FIELD_H);
    clear_to_color(field, ground);
    sprite_draw(look, &pose, field);
    Shown shown = {FIELD_W, FIELD_H, 0, 0, -1};
    int right = -1, bottom = -1;
    for (int y = 0; y < field->h; y++)
        for (int x = 0; x < field->w; x++) {
            if (getpixel(field, x, y) == ground) continue;
            shown.left = std::min(shown.left, x);
            shown.top = std::min(shown.top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    if (right >= 0) {
        shown.w = right - shown.left + 1;
        shown.h = bottom - shown.top + 1;
        shown.colour = rgb_at(field, shown.left + 1, shown.top);
    }
    destroy_bitmap(field);
    return shown;
}

// What the start-up cut is what the design gives, for every Sprite made from a sheet,
// seen as a player sees it: drawn with its hot spot on its position at its frame size,
// each strip from its own file (a character's from its player's copy of the pair),
// each frame shown for its ticks in order as a pose of its owner steps by the table,
// then the strip that follows (its own again, or its last frame held); and no strip
// besides.
TEST_F(StartUpSprites, EverySlotShowsItsFileFramesSizeHotSpotAndTiming) {
    enum { X = 150, Y = 100 };
    int row = 0;
    for (const ExpectedSheet &e : expected_sheets) {
        std::vector<Sprite *> owners;
        if (e.owner == SHEET_PLAYER) owners = {players[0].sprite, players[1].sprite};
        if (e.owner == SHEET_HURRY_UP) owners = {hurry_up_sprite};
        if (e.owner == SHEET_ITEM) owners = {banana_sprite};
        if (e.owner == SHEET_BUBBLE) owners = {bubble_look};
        // After the last frame: the follow-on slot's first frame, or the last one held.
        int after_row = row, after_frame = 0;
        if (e.next < 0) after_frame = e.frames - 1;
        for (int r = 0; r < (int)(sizeof expected_sheets / sizeof expected_sheets[0]); r++)
            if (e.next >= 0 && expected_sheets[r].owner == e.owner &&
                expected_sheets[r].slot == e.next)
                after_row = r;
        for (size_t i = 0; i < owners.size(); i++) {
            SCOPED_TRACE(testing::Message() << e.file << ", Sprite " << i + 1);
            Sprite *s = owners[i];
            ASSERT_LT(e.slot, s->animation_count);
            ASSERT_NE(s->animations[e.slot], nullptr);
            if (e.pair) {
                ASSERT_NE(*e.pair, nullptr);
                EXPECT_EQ(s->animations[e.slot]->sheet, (*e.pair)->sheet[i]) << "not the pair's";
            }
            Pose pose = {};
            pose.visible = -1;
            pose.x = X;
            pose.y = Y;
            pose_set_slot(&pose, e.slot);
            const Shown first = draw_alone(s, pose);
            EXPECT_EQ(first.left, X - e.hot_x);
            EXPECT_EQ(first.top, Y - e.hot_y);
            EXPECT_EQ(first.w, e.w);
            EXPECT_EQ(first.h, e.h);
            std::vector<int> seen, expected;
            for (int t = 0; t <= e.frames * e.ticks; t++) {
                if (t > 0) pose_step(&pose, e.owner);
                seen.push_back(draw_alone(s, pose).colour);
                expected.push_back(t < e.frames * e.ticks ? frame_colour(row, t / e.ticks)
                                                          : frame_colour(after_row, after_frame));
            }
            EXPECT_EQ(seen, expected) << "the colours of the frames shown after each step";
        }
        row++;
    }
    EXPECT_EQ(players[0].sprite->animation_count, 4);
    EXPECT_EQ(players[1].sprite->animation_count, 4);
    EXPECT_EQ(hurry_up_sprite->animation_count, 1);
    EXPECT_EQ(banana_sprite->animation_count, 1);
    EXPECT_EQ(bubble_look->animation_count, 2);
}

TEST_F(StartUpSprites, PlayerTwoWearsCyanInPlainAndMirroredFrames) {
    for (int slot = 0; slot < PLAYER_SLOTS; slot++) {
        const Animation *one = players[0].sprite->animations[slot];
        const Animation *two = players[1].sprite->animations[slot];
        const int last = one->frame_width - 1;
        EXPECT_EQ(rgb_at(one->sheet, 0, 0), GREEN) << "slot " << slot;
        EXPECT_EQ(rgb_at(one->mirrored_sheet, last, 0), GREEN) << "slot " << slot;
        EXPECT_EQ(rgb_at(two->sheet, 0, 0), CYAN) << "slot " << slot;
        EXPECT_EQ(rgb_at(two->mirrored_sheet, last, 0), CYAN) << "slot " << slot;
        EXPECT_NE(one->mirrored_sheet, two->mirrored_sheet);
    }
    EXPECT_EQ(players[0].sprite->animations[SLOT_WALK]->sheet, walk_sheets->sheet[0]);
    EXPECT_EQ(players[1].sprite->animations[SLOT_JUMP]->sheet, jump_sheets->sheet[1]);
}

// (slot current, frame) after each step of a character's pose from a slot's start.
struct StripCase {
    const char *name;
    int slot;
    std::vector<std::pair<int, int>> shown;
};

void PrintTo(const StripCase &c, std::ostream *os) {
    *os << c.name;
}

const StripCase strip_cases[] = {
    {"BlowHandsOverToWalkOnTheNinthStep",
     SLOT_BLOW,
     {{2, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 1}, {2, 2}, {2, 2}, {2, 2}, {1, 0}, {1, 0}}},
    {"JumpAlternatesEveryFourSteps",
     SLOT_JUMP,
     {{3, 0},
      {3, 0},
      {3, 0},
      {3, 1},
      {3, 1},
      {3, 1},
      {3, 1},
      {3, 0},
      {3, 0},
      {3, 0},
      {3, 0},
      {3, 1}}},
};

class CharacterStrips : public StartUpSprites, public testing::WithParamInterface<StripCase> {};

TEST_P(CharacterStrips, FollowTheirTiming) {
    const StripCase &c = GetParam();
    Pose pose = {};
    pose_set_slot(&pose, c.slot);
    for (size_t i = 0; i < c.shown.size(); i++) {
        pose_step(&pose, SHEET_PLAYER);
        EXPECT_EQ(pose.current, c.shown[i].first) << "step " << i + 1;
        EXPECT_EQ(pose.frame, c.shown[i].second) << "step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, CharacterStrips, testing::ValuesIn(strip_cases),
                         [](const testing::TestParamInfo<StripCase> &info) {
                             return std::string(info.param.name);
                         });

// The characters' slots are cut from the PlayerSheets, which shutdown frees while the
// characters live on. Destroying a character after that must leave the freed sheets
// alone: under the sanitizer a second free of any of them fails this test.
TEST(CharacterSprites, BorrowTheirSheetsSoShutdownFreesEachBitmapOnce) {
    ScratchDir dir;
    write_all_sheets(dir);
    sheets_load_characters();
    Sprite *characters[2] = {sheets_build_character(0), sheets_build_character(1)};
    for (Sprite *c : characters) EXPECT_NE(c->sheets_borrowed, 0);
    EXPECT_NE(characters[0]->animations[SLOT_WALK]->mirrored_sheet, nullptr)
        << "the mirrors are the character's own";

    sheets_release_characters(); // as the shutdown does
    for (Sprite *c : characters) sprite_destroy(c);
}

TEST_F(StartUpSprites, ShutdownReleasesTheFourPairs) {
    sheets_release_characters();
    EXPECT_EQ(walk_sheets, nullptr);
    EXPECT_EQ(in_bubble_sheets, nullptr);
    EXPECT_EQ(blow_sheets, nullptr);
    EXPECT_EQ(jump_sheets, nullptr);
}

// Each sheet missing or unreadable in turn: the start-up stops naming it.
struct MissingCase {
    const char *file;
    bool garbage; // present but not a picture
};
void PrintTo(const MissingCase &c, std::ostream *os) {
    *os << c.file;
}

class MissingSheet : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingSheet, StopsTheStartUpNamingTheFile) {
    const MissingCase &c = GetParam();
    ScratchDir dir;
    write_all_sheets(dir);
    if (c.garbage)
        dir.write(c.file, "not a picture");
    else
        ASSERT_EQ(unlink(dir.file(c.file).c_str()), 0);
    std::string pattern = std::string(c.file) + "\n";
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // allegro_message writes to stdout here
            build_everything();
        },
        testing::ExitedWithCode(1), "Unable to load " + pattern);
}

INSTANTIATE_TEST_SUITE_P(Files, MissingSheet,
                         testing::Values(MissingCase{"media/pib-walk.pcx", false},
                                         MissingCase{"media/pib-bubble.pcx", false},
                                         MissingCase{"media/pib-blow.pcx", true},
                                         MissingCase{"media/pib-jump.pcx", false},
                                         MissingCase{"media/hurry-up.pcx", false},
                                         MissingCase{"media/item/banana.pcx", true},
                                         MissingCase{"media/bubbles-grow.pcx", false},
                                         MissingCase{"media/bubbles-pop.pcx", true}),
                         [](const testing::TestParamInfo<MissingCase> &info) {
                             std::string name;
                             for (const char *p = info.param.file + 6; *p && *p != '.'; p++)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name + (info.param.garbage ? "Garbage" : "Missing");
                         });

// The pictures the game ships hold whole frames of their sizes.
TEST(ShippedSheets, HoldTheirFramesWhole) {
    for (const ExpectedSheet &e : expected_sheets) {
        BITMAP *sheet = load_bitmap(run_path(e.file).c_str(), nullptr);
        ASSERT_NE(sheet, nullptr) << e.file;
        EXPECT_GE(sheet->w, e.frames * e.w) << e.file;
        EXPECT_GE(sheet->h, e.h) << e.file;
        destroy_bitmap(sheet);
    }
}

} // namespace

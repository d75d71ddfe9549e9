// test_bubbles.cpp -- a bubble's life from spawn to removal, and the bubble list
#include <gtest/gtest.h>

#include <vector>

#include "game/bubbles.h"
#include "sprite/sprite.h"
#include "test_support.h"

namespace {

// Frame k of a sheet is filled with the colour k + 1 of its strip.
int frame_colour(int strip, int frame) {
    return makecol(40 + strip * 100, 20 + frame * 40, 200);
}

void write_strip(const ScratchDir &dir, const char *name, int strip, int frames) {
    BITMAP *sheet = create_bitmap(frames * 16, 16);
    for (int k = 0; k < frames; k++)
        rectfill(sheet, k * 16, 0, k * 16 + 15, 15, frame_colour(strip, k));
    dir.write(name, "");
    save_pcx(dir.file(name).c_str(), sheet, nullptr);
    destroy_bitmap(sheet);
}

// The template built from its files, and a Sprite listed before any bubble so the
// tests can see the rest of the sprite list stays linked.
class Bubbles : public testing::Test {
  protected:
    ScratchDir dir;
    Sprite *character = nullptr;

    void SetUp() override {
        sprite_list = nullptr;
        bubble_list = nullptr;
        write_strip(dir, "media/bubbles-grow.pcx", 0, 4);
        write_strip(dir, "media/bubbles-pop.pcx", 1, 3);
        bubbles_init();
        character = sprite_create(1);
        sprite_register(character);
    }
    void TearDown() override {
        bubbles_free_all();
        sprite_destroy(character);
        sprite_register(bubble_template); // never listed in the game; listed to release it
        sprite_destroy(bubble_template);
        bubble_template = nullptr;
        sprite_list = nullptr;
    }

    // One game tick as the round runs it.
    static void tick() {
        bubbles_update();
        sprite_list_step();
    }

    static std::vector<Sprite *> listed_sprites() {
        std::vector<Sprite *> all;
        for (Sprite *s = sprite_list; s; s = s->next) all.push_back(s);
        return all;
    }
};

TEST_F(Bubbles, SpawnPushesAFreshCloneOnBothLists) {
    Bubble *older = bubbles_spawn(10, 20, 2);
    Bubble *newer = bubbles_spawn(30, 40, 1);
    EXPECT_EQ(bubble_list, newer);
    EXPECT_EQ(newer->next, older);
    EXPECT_EQ(older->next, nullptr);
    EXPECT_EQ(listed_sprites(), (std::vector<Sprite *>{newer->sprite, older->sprite, character}));
    const Sprite *s = newer->sprite;
    EXPECT_EQ(s->x, 30);
    EXPECT_EQ(s->y, 40);
    EXPECT_EQ(s->visible, -1);
    EXPECT_EQ(s->is_clone, -1);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(s->animations[0]->frame, 0);
    EXPECT_EQ(s->animations[1]->sheet, bubble_template->animations[1]->sheet);
    EXPECT_EQ(newer->direction, 1);
    EXPECT_EQ(newer->age, 0);
}

// What one Bubble shows after the update and list step of a given age.
struct Seen {
    int x, y, visible, current, frame;
};

TEST_F(Bubbles, LivesThroughShotDriftBlinkAndPopAndIsGoneAt450) {
    Bubble *b = bubbles_spawn(100, 60, 1);
    std::vector<Seen> seen(1); // seen[age]
    for (int age = 1; age < 450; age++) {
        tick();
        ASSERT_EQ(bubble_list, b) << "age " << age;
        ASSERT_EQ(b->age, age);
        const Sprite *s = b->sprite;
        seen.push_back({s->x, s->y, s->visible, s->current, s->animations[s->current]->frame});
    }
    tick();
    EXPECT_EQ(bubble_list, nullptr);
    EXPECT_EQ(listed_sprites(), std::vector<Sprite *>{character});

    // Shot: two pixels a tick for 34 ticks, then no further sideways.
    EXPECT_EQ(seen[1].x, 98);
    EXPECT_EQ(seen[34].x, 32);
    EXPECT_EQ(seen[449].x, 32);
    // Drift from age 35 on, even ages only: up to the ceiling line, then 34, 33, 32, ...
    const int drift[][2] = {{34, 60}, {35, 60}, {36, 59}, {37, 59}, {90, 32},
                            {91, 32}, {92, 34}, {94, 33}, {96, 32}, {98, 34}};
    for (const auto &d : drift) EXPECT_EQ(seen[d[0]].y, d[1]) << "age " << d[0];
    // The grow strip reaches its last frame on its 45th step and holds it.
    EXPECT_EQ(seen[44].frame, 2);
    EXPECT_EQ(seen[45].frame, 3);
    EXPECT_EQ(seen[360].frame, 3);
    EXPECT_EQ(seen[360].visible, -1);
    // Blink, then pop: shown for ages ending in 0 to 4.
    const int visible[][2] = {{361, 1}, {364, 1}, {365, 0}, {369, 0},
                              {370, 1}, {415, 0}, {419, 0}, {420, -1}};
    for (const auto &v : visible) EXPECT_EQ(seen[v[0]].visible, v[1]) << "age " << v[0];
    for (int age = 361; age < 420; age++) EXPECT_EQ(seen[age].current, 0) << "age " << age;
    const int pop[][2] = {{420, 0}, {423, 0}, {424, 1}, {428, 1}, {429, 2}, {449, 2}};
    for (const auto &p : pop) {
        EXPECT_EQ(seen[p[0]].current, 1) << "age " << p[0];
        EXPECT_EQ(seen[p[0]].frame, p[1]) << "age " << p[0];
    }
}

TEST_F(Bubbles, DirectionDecidesTheSideways) {
    const int after_shot[][2] = {{1, 32}, {2, 168}, {0, 100}, {7, 100}};
    for (const auto &d : after_shot) {
        Bubble *b = bubbles_spawn(100, 60, d[0]);
        for (int age = 1; age <= 40; age++) {
            tick();
            if (age == 34 || age == 40) {
                EXPECT_EQ(b->sprite->x, d[1]) << "direction " << d[0];
            }
        }
        EXPECT_EQ(b->sprite->y, 57) << "drift at 36, 38, 40 whatever the direction";
        bubbles_free_all();
    }
}

TEST_F(Bubbles, DriftOnlyOnEvenAgesFrom36) {
    // {age before the update, y before, y after}
    const int cases[][3] = {{35, 32, 34}, {35, 33, 32}, {35, 40, 39}, {35, -5, -3},
                            {36, 32, 32}, {36, 40, 40}, {33, 40, 40}, {33, 32, 32}};
    for (const auto &c : cases) {
        Bubble *b = bubbles_spawn(50, c[1], 0);
        b->age = c[0];
        bubbles_update();
        EXPECT_EQ(b->sprite->y, c[2]) << "age " << c[0] + 1 << " from y " << c[1];
        bubbles_free_all();
    }
}

// Bubbles listed head first with the given ages; the 449s expire in the next update.
struct ExpiryCase {
    const char *name;
    std::vector<int> ages;
};

void PrintTo(const ExpiryCase &c, std::ostream *os) {
    *os << c.name;
}

class BubbleExpiry : public Bubbles, public testing::WithParamInterface<ExpiryCase> {};

TEST_P(BubbleExpiry, LeavesTheRestLinkedInOrder) {
    const std::vector<int> &ages = GetParam().ages;
    std::vector<Bubble *> made(ages.size());
    for (size_t i = ages.size(); i-- > 0;) made[i] = bubbles_spawn(int(i) * 20, 100, 0);
    for (size_t i = 0; i < ages.size(); i++) made[i]->age = ages[i];

    std::vector<Bubble *> kept;
    std::vector<int> kept_ages;
    std::vector<Sprite *> kept_sprites;
    for (size_t i = 0; i < ages.size(); i++)
        if (ages[i] != 449) {
            kept.push_back(made[i]);
            kept_ages.push_back(ages[i] + 1);
            kept_sprites.push_back(made[i]->sprite);
        }
    kept_sprites.push_back(character);

    bubbles_update();
    std::vector<Bubble *> left;
    std::vector<int> left_ages;
    for (Bubble *b = bubble_list; b; b = b->next) {
        left.push_back(b);
        left_ages.push_back(b->age);
    }
    EXPECT_EQ(left, kept);
    EXPECT_EQ(left_ages, kept_ages); // every one updated, none skipped after a removal
    EXPECT_EQ(listed_sprites(), kept_sprites);
}

INSTANTIATE_TEST_SUITE_P(Lists, BubbleExpiry,
                         testing::Values(ExpiryCase{"PairAtTheHead", {449, 449, 10, 5}},
                                         ExpiryCase{"PairInTheMiddle", {10, 449, 449, 5}},
                                         ExpiryCase{"PairAtTheTail", {10, 5, 449, 449}},
                                         ExpiryCase{"EveryOne", {449, 449}}),
                         [](const testing::TestParamInfo<ExpiryCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Bubbles, FreeAllEmptiesBothListsAndTheTemplateStaysUsable) {
    bubbles_free_all(); // on an empty list
    EXPECT_EQ(bubble_list, nullptr);
    for (int i = 0; i < 3; i++) bubbles_spawn(40 + i, 40, 2);
    tick();
    bubbles_free_all();
    EXPECT_EQ(bubble_list, nullptr);
    EXPECT_EQ(listed_sprites(), std::vector<Sprite *>{character});
    EXPECT_EQ(getpixel(bubble_template->animations[0]->sheet, 20, 5), frame_colour(0, 1));
    EXPECT_EQ(getpixel(bubble_template->animations[1]->mirrored_sheet, 40, 5), frame_colour(1, 2));

    // The next bubble starts at the grow strip's first frame and draws centred.
    Bubble *b = bubbles_spawn(50, 60, 1);
    BITMAP *dest = create_bitmap(320, 200);
    clear_bitmap(dest);
    sprite_list_draw(dest);
    EXPECT_EQ(getpixel(dest, 42, 52), frame_colour(0, 0));
    EXPECT_EQ(getpixel(dest, 57, 67), frame_colour(0, 0));
    EXPECT_EQ(getpixel(dest, 58, 60), 0);
    EXPECT_EQ(getpixel(dest, 41, 60), 0);
    EXPECT_EQ(b->sprite->animations[0]->frame, 0);
    destroy_bitmap(dest);
}

} // namespace

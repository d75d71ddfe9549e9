// sheets.cpp -- character sheets with their player-two copies, and the table of every sheet
#include "sprite/sheets.h"

#include "display/palette.h"
#include "media/picture.h"
#include "shell/ending.h"
#include "sprite/sprite.h"

// Builds Sprites from one constant table of strips, which also supplies the timing for stepping
// poses. Character sheets come first: sheets_load_characters fills these four pointers, the
// table's rows reach them by address, and a character built before that would follow a null pair.
// Banner, item and bubble need no such step, since each build loads its own file. pose_step reads
// only numbers from the table, so animation runs without bitmaps.
PlayerSheets *walk_sheets = nullptr;
PlayerSheets *in_bubble_sheets = nullptr;
PlayerSheets *blow_sheets = nullptr;
PlayerSheets *jump_sheets = nullptr;

// clang-format off
const SheetLayout sheet_layouts[] = {
    {.owner = SHEET_PLAYER, .slot = SLOT_IN_BUBBLE, .file = "media/pib-bubble.pcx", .pair = &in_bubble_sheets,
     .frame_count = 2, .frame_width = 48, .frame_height = 42, .hot_x = 24, .hot_y = 28,
     .ticks_per_frame = 15, .next_animation = SLOT_IN_BUBBLE},
    {.owner = SHEET_PLAYER, .slot = SLOT_WALK, .file = "media/pib-walk.pcx", .pair = &walk_sheets,
     .frame_count = 2, .frame_width = CHARACTER_FRAME_WIDTH, .frame_height = 17, .hot_x = CHARACTER_HOT_X, .hot_y = 16,
     .ticks_per_frame = 15, .next_animation = SLOT_WALK},
    // Blowing plays once and hands over to walking.
    {.owner = SHEET_PLAYER, .slot = SLOT_BLOW, .file = "media/pib-blow.pcx", .pair = &blow_sheets,
     .frame_count = 3, .frame_width = CHARACTER_FRAME_WIDTH, .frame_height = 19, .hot_x = CHARACTER_HOT_X, .hot_y = 18,
     .ticks_per_frame = 3, .next_animation = SLOT_WALK},
    {.owner = SHEET_PLAYER, .slot = SLOT_JUMP, .file = "media/pib-jump.pcx", .pair = &jump_sheets,
     .frame_count = 2, .frame_width = CHARACTER_FRAME_WIDTH, .frame_height = 17, .hot_x = CHARACTER_HOT_X, .hot_y = 16,
     .ticks_per_frame = 4, .next_animation = SLOT_JUMP},
    {.owner = SHEET_HURRY_UP, .slot = 0, .file = "media/hurry-up.pcx", .pair = nullptr,
     .frame_count = 2, .frame_width = 68, .frame_height = 6, .hot_x = 34, .hot_y = 3,
     .ticks_per_frame = 5, .next_animation = 0},
    {.owner = SHEET_ITEM, .slot = 0, .file = "media/item/banana.pcx", .pair = nullptr,
     .frame_count = 1, .frame_width = 16, .frame_height = 16, .hot_x = 8, .hot_y = 15,
     .ticks_per_frame = 15, .next_animation = 0},
    // Bubbles grow once and hold; the pop strip plays once and holds its last frame.
    {.owner = SHEET_BUBBLE, .slot = SLOT_GROW, .file = "media/bubbles-grow.pcx", .pair = nullptr,
     .frame_count = 4, .frame_width = 16, .frame_height = 16, .hot_x = 8, .hot_y = 8,
     .ticks_per_frame = 15, .next_animation = ANIMATION_HOLD},
    {.owner = SHEET_BUBBLE, .slot = SLOT_POP, .file = "media/bubbles-pop.pcx", .pair = nullptr,
     .frame_count = 3, .frame_width = 16, .frame_height = 16, .hot_x = 8, .hot_y = 8,
     .ticks_per_frame = 5, .next_animation = ANIMATION_HOLD},
};
// clang-format on
const int sheet_layout_count = sizeof sheet_layouts / sizeof sheet_layouts[0];

// The character sheets are loaded in one order and released in another.
static const int character_load_order[] = {SLOT_WALK, SLOT_IN_BUBBLE, SLOT_BLOW, SLOT_JUMP};
// Holds the same four slots as the load order; a slot left out here would keep its two bitmaps
// after shutdown.
static const int character_release_order[] = {SLOT_WALK, SLOT_IN_BUBBLE, SLOT_JUMP, SLOT_BLOW};

// shell_fatal does not return, so the reference is valid. Callers use `pair` untested, which holds
// because each SHEET_PLAYER row sets it.
static const SheetLayout &character_layout(int slot) {
    const SheetLayout *l = sheet_layout_of(SHEET_PLAYER, slot);
    if (!l) shell_fatal("No character sheet for slot %d\n", slot);
    return *l;
}

BITMAP *sheets_load_required(const char *name) {
    BITMAP *bitmap = picture_load(name);
    if (!bitmap) shell_fatal("Unable to load %s\n", name);
    return bitmap;
}

// The caller owns the record and both bitmaps, and gives them back through player_sheets_free.
PlayerSheets *player_sheets_load(const char *name) {
    const int green = palette_colour(PALETTE_PLAYER_ONE_GREEN);
    const int cyan = palette_colour(PALETTE_PLAYER_TWO_CYAN);
    PlayerSheets *sheets = new PlayerSheets;
    BITMAP *original = sheets_load_required(name);
    BITMAP *copy = picture_create(original->w, original->h);
    blit(original, copy, 0, 0, 0, 0, original->w, original->h);
    // Only the exact green: shading next to it belongs to both players alike.
    for (int y = 0; y < copy->h; y++)
        for (int x = 0; x < copy->w; x++)
            if (getpixel(copy, x, y) == green) putpixel(copy, x, y, cyan);
    sheets->sheet[0] = original;
    sheets->sheet[1] = copy;
    return sheets;
}

// Takes the pointer's address so that it can be cleared: a second call then finds null and does
// nothing.
void player_sheets_free(PlayerSheets **sheets) {
    if (!*sheets) return;
    destroy_bitmap((*sheets)->sheet[0]);
    destroy_bitmap((*sheets)->sheet[1]);
    delete *sheets;
    *sheets = nullptr;
}

// `player` matters only to rows with a `pair`. Slots are not range-checked, so the Sprite must
// have been created with more slots than the owner's highest slot number.
void sheets_setup_sprite(Sprite *sprite, SheetOwner owner, int player) {
    for (const SheetLayout &l : sheet_layouts) {
        if (l.owner != owner) continue;
        // A paired bitmap stays the property of its PlayerSheets; one loaded here passes to the
        // Sprite, and sprite_destroy frees it while sheets_borrowed is zero.
        BITMAP *sheet = l.pair ? (*l.pair)->sheet[player] : sheets_load_required(l.file);
        // The mirrored copy is made during this call, so the sheet must already have its final
        // colours.
        sprite_setup_animation(sprite, l.slot, sheet, l.frame_count, l.frame_width, l.frame_height,
                               l.hot_x, l.hot_y);
    }
}

// Both fields must match, because slot numbers repeat between owners: slot 0 is the in-bubble
// strip for SHEET_PLAYER but the banana for SHEET_ITEM.
const SheetLayout *sheet_layout_of(SheetOwner owner, int slot) {
    for (const SheetLayout &l : sheet_layouts)
        if (l.owner == owner && l.slot == slot) return &l;
    return nullptr;
}

// A slot without a row leaves the pose unchanged. Blowing has 3 frames of 3 ticks: from a fresh
// pose, steps 3 and 6 show frames 1 and 2, and step 9 switches to SLOT_WALK at frame 0.
void pose_step(Pose *pose, SheetOwner owner) {
    const SheetLayout *l = sheet_layout_of(owner, pose->current);
    if (l) pose_advance(pose, l->frame_count, l->ticks_per_frame, l->next_animation);
}

// Overwrites the pointers without freeing them, so loading again needs sheets_release_characters
// first.
void sheets_load_characters() {
    for (int slot : character_load_order) {
        const SheetLayout &l = character_layout(slot);
        *l.pair = player_sheets_load(l.file);
    }
}

Sprite *sheets_build_banner() {
    Sprite *banner = sprite_create(1);
    sheets_setup_sprite(banner, SHEET_HURRY_UP, 0);
    return banner;
}

Sprite *sheets_build_item() {
    Sprite *item = sprite_create(1); // only ever blitted by the side panel
    sheets_setup_sprite(item, SHEET_ITEM, 0);
    return item;
}

Sprite *sheets_build_bubble() {
    Sprite *bubble = sprite_create(BUBBLE_SLOTS);
    sheets_setup_sprite(bubble, SHEET_BUBBLE, 0);
    return bubble;
}

// Both characters share the loaded pairs but use different entries, chosen by `player` (0 or 1).
// The nonzero sheets_borrowed makes sprite_destroy free the mirrors and spare the sheets.
Sprite *sheets_build_character(int player) {
    Sprite *character = sprite_create(PLAYER_SLOTS);
    sheets_setup_sprite(character, SHEET_PLAYER, player);
    // The mirrors are the character's own. The sheets are not.
    character->sheets_borrowed = -1;
    return character;
}

// Character Sprites still hold the addresses of the destroyed sheets afterwards, so their drawing
// must be over by now.
void sheets_release_characters() {
    for (int slot : character_release_order) player_sheets_free(character_layout(slot).pair);
}

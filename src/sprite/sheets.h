// sheets.h -- the character sheets with their player-two copies, and the sheet table
#pragma once

#include <allegro.h>

struct Sprite;
struct Pose;

// A character sheet as loaded (entry 0, player one) and recoloured for player two.
struct PlayerSheets {
    BITMAP *sheet[2];
};

// load_bitmap for a sheet the game cannot do without (a character, banner, item, bubble
// or tile sheet): a file that does not load ends the program with a message naming it,
// so no null bitmap reaches drawing code.
BITMAP *sheets_load_required(const char *name);

// Loads a character sheet and makes its copy with player-one green turned cyan.
// A file that does not load ends the program with a message naming it.
PlayerSheets *player_sheets_load(const char *name);

// Destroys both bitmaps and the record, and clears the reference.
void player_sheets_free(PlayerSheets **sheets);

// The four character sheets, loaded at start-up and freed at shutdown; only the
// character slots of the sheet table use them.
extern PlayerSheets *walk_sheets;
extern PlayerSheets *in_bubble_sheets;
extern PlayerSheets *blow_sheets;
extern PlayerSheets *jump_sheets;

// Start-up preparation, in the order the start-up calls them. Each builder returns the
// look it made; the shell keeps it.
void sheets_load_characters(); // the four PlayerSheets above
Sprite *sheets_build_banner(); // the hurry-up banner
Sprite *sheets_build_item();   // the item, a banana: the panel blits its sheet
Sprite *sheets_build_bubble(); // a blown bubble: grow and pop
// One player's character, on that player's copies of the character sheets. Its slots
// borrow the PlayerSheets' bitmaps (sheets_borrowed is set) and it lives for the whole
// run: shutdown frees the sheets and leaves the character alone.
Sprite *sheets_build_character(int player);
void sheets_release_characters(); // shutdown: walk, in-bubble, jump, blow

// The frame of the walk, blow and jump strips: 20 pixels wide with the anchor 14 in
// from the left. The character's body box in play follows from it.
enum { CHARACTER_FRAME_WIDTH = 20, CHARACTER_HOT_X = 14 };

// Player character slots.
enum { SLOT_IN_BUBBLE = 0, SLOT_WALK = 1, SLOT_BLOW = 2, SLOT_JUMP = 3, PLAYER_SLOTS = 4 };

// Bubble template slots.
enum { SLOT_GROW = 0, SLOT_POP = 1, BUBBLE_SLOTS = 2 };

// The Sprites cut from sheets at start-up.
enum SheetOwner { SHEET_PLAYER, SHEET_HURRY_UP, SHEET_ITEM, SHEET_BUBBLE };

// One Animation slot as cut from its sheet.
struct SheetLayout {
    SheetOwner owner;
    int slot;
    const char *file;
    PlayerSheets **pair; // character sheets: the loaded pair the slot is cut from; else null
    int frame_count;
    int frame_width, frame_height;
    int hot_x, hot_y;
    int ticks_per_frame;
    int next_animation; // the slot's own index loops
};

// Every sheet the game cuts into Animations.
extern const SheetLayout sheet_layouts[];
extern const int sheet_layout_count;

// The row of the table for a slot of `owner`; null when it has none.
const SheetLayout *sheet_layout_of(SheetOwner owner, int slot);

// One tick of a pose of `owner`'s look, by the table's frame count, ticks per frame
// and next slot for the pose's slot: the same whatever bitmaps are loaded, or none.
void pose_step(Pose *pose, SheetOwner owner);

// Sets up every slot the table gives `owner`. A character's slots refer to entry
// `player` of their PlayerSheets; every other sheet is loaded from its file (a missing
// one ends the program with a message naming it) and handed to the Sprite.
void sheets_setup_sprite(Sprite *sprite, SheetOwner owner, int player);

// panel.cpp -- the side panel, the item and the round banner
#include "game/panel.h"

#include "display/palette.h"
#include "game/glyphs.h"
#include "shell/globals.h"
#include "sprite/sprite.h"

enum PanelKind {
    PANEL_RULE,         // hline from x to x_end
    PANEL_LABEL,        // text with its top-left at x, y
    PANEL_NUMBER,       // value in format, top-left at x, y
    PANEL_NUMBER_RIGHT, // value in format, ending at x
    PANEL_LIVES,        // one icon per spare life of player `value`, leftwards from x
};

struct PanelItem {
    PanelKind kind;
    int x, y;
    int x_end = 0;
    PaletteColour colour;
    const char *text = nullptr; // label text or number format
    int value = 0;              // the number, or the player index for lives
};

enum { CELL = 8, BLACK_CELLS = 0, TRANSPARENT = -1 };

// The scores, the top score and the credits are fixed: only the lives follow the game.
static const PanelItem panel_items[] = {
    {.kind = PANEL_RULE, .x = 264, .y = 19, .x_end = 319, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_RULE, .x = 264, .y = 22, .x_end = 319, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_LABEL, .x = 280, .y = 32, .colour = PALETTE_YELLOW, .text = "1UP"},
    {.kind = PANEL_NUMBER_RIGHT,
     .x = 320,
     .y = 40,
     .colour = PALETTE_PLAYER_ONE_GREEN,
     .text = "%02d",
     .value = 0},
    {.kind = PANEL_LIVES,
     .x = 312,
     .y = 56,
     .colour = PALETTE_PLAYER_ONE_GREEN,
     .text = "@",
     .value = 0},
    {.kind = PANEL_RULE, .x = 272, .y = 74, .x_end = 311, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_RULE, .x = 272, .y = 77, .x_end = 311, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_LABEL, .x = 280, .y = 88, .colour = PALETTE_YELLOW, .text = "2UP"},
    {.kind = PANEL_NUMBER_RIGHT,
     .x = 320,
     .y = 96,
     .colour = PALETTE_PLAYER_TWO_CYAN,
     .text = "%02d",
     .value = 0},
    {.kind = PANEL_LIVES,
     .x = 312,
     .y = 112,
     .colour = PALETTE_PLAYER_TWO_CYAN,
     .text = "@",
     .value = 1},
    {.kind = PANEL_RULE, .x = 272, .y = 130, .x_end = 311, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_RULE, .x = 272, .y = 133, .x_end = 311, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_LABEL, .x = 280, .y = 144, .colour = PALETTE_YELLOW, .text = "TOP"},
    {.kind = PANEL_NUMBER_RIGHT,
     .x = 320,
     .y = 160,
     .colour = PALETTE_WHITE,
     .text = "%d",
     .value = PANEL_TOP_SCORE},
    {.kind = PANEL_RULE, .x = 264, .y = 178, .x_end = 319, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_RULE, .x = 264, .y = 181, .x_end = 319, .colour = PALETTE_DARK_RED},
    {.kind = PANEL_LABEL, .x = 264, .y = 184, .colour = PALETTE_PLAYER_TWO_CYAN, .text = "CREDITS"},
    {.kind = PANEL_NUMBER,
     .x = 288,
     .y = 192,
     .colour = PALETTE_PLAYER_TWO_CYAN,
     .text = "%d",
     .value = 9},
};

// The item stands in the play-field, drawn straight from its sheet.
enum { ITEM_X = 100, ITEM_Y = 176, ITEM_SIZE = 16 };

// The banner: "round" and its number, then "ready" and the mark.
enum {
    BANNER_X = 96,
    BANNER_ROUND_Y = 80,
    BANNER_READY_Y = 96,
    BANNER_NUMBER_X = 144,
};

static void draw_item(BITMAP *bitmap, const PanelItem &item, const int lives[2]) {
    int colour = palette_colour(item.colour);
    switch (item.kind) {
    case PANEL_RULE:
        hline(bitmap, item.x, item.y, item.x_end, colour);
        break;
    case PANEL_LABEL:
        textout_ex(bitmap, game_font, item.text, item.x, item.y, colour, BLACK_CELLS);
        break;
    case PANEL_NUMBER:
        textprintf_ex(bitmap, game_font, item.x, item.y, colour, BLACK_CELLS, item.text,
                      item.value);
        break;
    case PANEL_NUMBER_RIGHT:
        textprintf_right_ex(bitmap, game_font, item.x, item.y, colour, BLACK_CELLS, item.text,
                            item.value);
        break;
    case PANEL_LIVES:
        // The life in play is not shown: one icon for each spare life.
        for (int i = 0; i < lives[item.value] - 1; i++)
            textout_ex(bitmap, game_font, item.text, item.x - CELL * i, item.y, colour,
                       BLACK_CELLS);
        break;
    }
}

void draw_side_panel(BITMAP *bitmap, const int lives[2]) {
    masked_blit(banana_sprite->animations[0]->sheet, bitmap, 0, 0, ITEM_X, ITEM_Y, ITEM_SIZE,
                ITEM_SIZE);
    for (const PanelItem &item : panel_items) draw_item(bitmap, item, lives);
}

void draw_round_banner(BITMAP *bitmap, int round_number) {
    int white = palette_colour(PALETTE_WHITE);
    textout_ex(bitmap, game_font, "round", BANNER_X, BANNER_ROUND_Y, white, TRANSPARENT);
    glyphs_draw_counter(bitmap, GLYPH_BANNER_DIGIT_0, BANNER_NUMBER_X, BANNER_ROUND_Y, round_number,
                        white);
    textprintf_ex(bitmap, game_font, BANNER_X, BANNER_READY_Y, white, TRANSPARENT, "ready %c",
                  GLYPH_READY_MARK);
}

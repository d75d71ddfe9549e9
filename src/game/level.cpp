// level.cpp -- reading level files, tile look-ups and drawing the play-field
#include "game/level.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/globals.h"
#include "shell/shell.h"

enum {
    LINE_CAPACITY = 512, // 511 characters and the terminator; a longer line reads as two
    FIRST_TILE_CHAR = '0',
    DIGIT_GLYPH_BASE = 128, // the counter digits 0 to 9 in the game font
};

// The corner box the level number sits in, over the first two cells.
static const int corner_box_right = 15, corner_box_bottom = 5;

TileSheet *load_tile_sheet(int number) {
    char name[32];
    snprintf(name, sizeof name, "media/tiles%02d.pcx", number);
    TileSheet *holder = new TileSheet;
    holder->bitmap = shell_load_required_bitmap(name);
    return holder;
}

// Stores one row line, or says it is corrupt. The line end counts as a character,
// so a line must hold 32 tile characters before it; a byte below '0' (bytes from
// 128 up count as negative) can be no tile.
static bool level_read_row(Level *level, int row, const char *line) {
    if (strlen(line) < LEVEL_COLUMNS) return false;
    for (int c = 0; c < LEVEL_COLUMNS; c++) {
        signed char ch = static_cast<signed char>(line[c]);
        if (ch < FIRST_TILE_CHAR) return false;
        level->tiles[row * LEVEL_COLUMNS + c] = ch - FIRST_TILE_CHAR;
    }
    return true;
}

Level *load_level(int number) {
    char name[32];
    snprintf(name, sizeof name, "media/level%02d.txt", number);
    FILE *file = fopen(name, "r");
    if (!file) shell_fatal("Unable to open file for level %d\n", number);

    Level *level = new Level{};
    level->number = number;
    char line[LINE_CAPACITY];
    // A file that ends early is as corrupt as a bad row: nothing sensible to play.
    if (!fgets(line, sizeof line, file)) shell_fatal("Level %d is corrupted.", number);
    level->tile_sheet = load_tile_sheet(atoi(line));
    for (int r = 0; r < LEVEL_ROWS; r++) {
        if (!fgets(line, sizeof line, file) || !level_read_row(level, r, line))
            shell_fatal("Level %d is corrupted.", number);
    }
    fclose(file);
    return level;
}

int level_tile(const Level *level, int column, int row) {
    return level->tiles[row * LEVEL_COLUMNS + column];
}

void level_free(Level *level) {
    if (!level) return;
    if (level->tile_sheet) {
        destroy_bitmap(level->tile_sheet->bitmap);
        delete level->tile_sheet;
    }
    delete level;
}

void draw_playfield(const Level *level, BITMAP *bitmap) {
    BITMAP *sheet = level->tile_sheet->bitmap;
    // Every cell is drawn whole each frame; a code past the sheet's edge is clipped away.
    for (int r = 0; r < LEVEL_ROWS; r++)
        for (int c = 0; c < LEVEL_COLUMNS; c++)
            blit(sheet, bitmap, level_tile(level, c, r) * TILE_SIZE, 0, c * TILE_SIZE,
                 r * TILE_SIZE, TILE_SIZE, TILE_SIZE);

    rectfill(bitmap, 0, 0, corner_box_right, corner_box_bottom, makecol(0, 0, 0));
    const int white = makecol(255, 255, 255);
    if (level->number > 9)
        textprintf_ex(bitmap, game_font, 0, 0, white, -1, "%c",
                      level->number / 10 + DIGIT_GLYPH_BASE);
    textprintf_ex(bitmap, game_font, TILE_SIZE, 0, white, -1, "%c",
                  level->number % 10 + DIGIT_GLYPH_BASE);
}

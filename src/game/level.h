// level.h -- level files, tile look-ups and drawing the play-field
#pragma once

#include <allegro.h>

enum {
    LEVEL_COLUMNS = 32,
    LEVEL_ROWS = 25,
    TILE_SIZE = 8,
    TILE_SOLID = 1, // the only code that is more than scenery
};

// Owns the tile sheet's bitmap.
struct TileSheet {
    BITMAP *bitmap;
};

struct Level {
    int number;
    int tiles[LEVEL_COLUMNS * LEVEL_ROWS]; // row-major from the top-left cell
    TileSheet *tile_sheet;
};

// Reads media/levelNN.txt and its tile sheet. A missing or corrupt file ends the
// program with its message and exit code 1.
Level *load_level(int number);

// Loads media/tilesNN.pcx into a new holder.
TileSheet *load_tile_sheet(int number);

// Tile code of a cell; column and row must lie inside the grid.
int level_tile(const Level *level, int column, int row);

// Releases the level, its holder and its bitmap.
void level_free(Level *level);

// Draws all cells and the corner number onto a 320x200 bitmap.
void draw_playfield(const Level *level, BITMAP *bitmap);

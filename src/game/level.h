// level.h -- level files, tile look-ups and drawing the play-field
#pragma once

#include <allegro.h>

#include <cstddef>
#include <cstdint>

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
    // The play-field as draw_playfield gives it on black, made by the first
    // level_draw_field and kept until level_free: the tiles never change during a round.
    mutable BITMAP *field;
};

// Reads media/levelNN.txt and its tile sheet. A missing or corrupt file ends the
// program with its message and exit code 1.
Level *load_level(int number);

// Reads the text of a level file (`len` bytes, no terminator needed) into the tiles
// of `level`, and line 1's tile-sheet number into `sheet_number` when one is given.
// Lines are read as load_level reads them, each up to its line end and at most 511
// characters. False when the text is corrupt: empty, short of 25 rows, or a row whose
// first 32 characters are not all tile characters ('0' to 127). Rows before the bad
// one are stored. Never reads past `len`, never ends the program.
bool level_parse(const char *text, size_t len, Level *level, int *sheet_number = nullptr);

// The checksum of the tiles alone, each code as four little-endian bytes: a recorded
// game keeps it to know the level it was made on, on any machine.
uint64_t level_checksum(const Level *level);

// Reads the tiles of media/levelNN.txt into `level`, and its number, without loading
// its tile sheet: for a look at the level before the game starts. False, ending
// nothing, when the file cannot be read or is corrupt.
bool level_read_tiles(int number, Level *level);

// Loads media/tilesNN.pcx into a new holder. A sheet that does not load ends the
// program with a message naming it.
TileSheet *load_tile_sheet(int number);

// Tile code of a cell; column and row must lie inside the grid.
int level_tile(const Level *level, int column, int row);

// A cell's solidity, the grid's outside included without reading it: solid left and
// right of the grid and below it, open above it, so characters stay in the field and
// can still jump above the top row.
bool level_solid_at(const Level *level, int column, int row);

// Releases the level, its holder and its bitmap.
void level_free(Level *level);

// Draws all cells and the corner number onto a 320x200 bitmap.
void draw_playfield(const Level *level, BITMAP *bitmap);

// The whole 320x200 bitmap cleared to black and the play-field drawn on it, as
// clear_bitmap and draw_playfield would: one copy of the field drawn the first time
// (the level's tiles are final by then), instead of 800 cells a frame. Without memory
// for the copy it draws the cells.
void level_draw_field(const Level *level, BITMAP *bitmap);

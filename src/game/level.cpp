// level.cpp -- PLACEHOLDER until the level module lands
#include "game/level.h"

#include <cstdlib>

Level *load_level(int number) {
    Level *l = (Level *)calloc(1, sizeof(Level));
    l->number = number;
    return l;
}
TileSheet *load_tile_sheet(int) { return nullptr; }
int level_tile(const Level *level, int c, int r) { return level->tiles[r * LEVEL_COLUMNS + c]; }
void level_free(Level *level) { free(level); }
void draw_playfield(const Level *, BITMAP *) {}

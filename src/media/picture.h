// picture.h -- loading the game's PCX pictures safely, and making bitmaps that must exist
#pragma once

#include <allegro.h>

#include <cstddef>

enum {
    // The bound of a picture the game's table does not name.
    PICTURE_MAX_SIDE = 4096,
};

// The largest a picture may be: a row of the game's picture table, whose pattern
// (fnmatch) matches the file's name.
struct PictureBounds {
    const char *pattern;
    int most_width, most_height;
};

// The row for `name`; for a name the table does not hold, PICTURE_MAX_SIDE a side.
PictureBounds picture_bounds_of(const char *name);

// Checks a PCX file the way the library will read it, without decoding into a bitmap:
// a header the library takes, a size from 1x1 to the bounds of its name, rows that
// fill the width, data for every row and, in an 8-bit file, its 256-colour palette.
// False with the reason in `why` for anything else, a name that is no regular file
// included.
bool picture_check(const char *name, char *why, size_t why_size);

// load_bitmap of a PCX that passed picture_check, at the current colour depth; null
// otherwise, with one line on stderr saying why. No palette is wanted.
BITMAP *picture_load(const char *name);

// The game font from a PCX of glyph cells (the library's bitmap font format): null,
// with a line on stderr, unless the picture loads and holds at least `glyph_count`
// cells, so the library's font grabber never meets a picture too small for them.
FONT *picture_load_font(const char *name, int glyph_count);

// The glyph cells the library's font grabber finds in a picture, counted the same way.
int picture_count_glyph_cells(BITMAP *picture);

// create_bitmap for a bitmap the game cannot go on without: out of memory, the game
// ends with a message.
BITMAP *picture_create(int width, int height);

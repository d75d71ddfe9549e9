// level.cpp -- reading level files, tile look-ups and drawing the play-field
#include "game/level.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "game/glyphs.h"
#include "media/media_file.h"
#include "shell/checksum.h"
#include "shell/little_endian.h"
#include "shell/ending.h"
#include "sprite/sheets.h"

enum {
    LINE_CAPACITY = 512, // 511 characters and the terminator; a longer line reads as two
    FILE_LINES = 1 + LEVEL_ROWS,
    // Nothing past line 26 is read, and no line is read longer than 511 characters.
    TEXT_CAPACITY = FILE_LINES * (LINE_CAPACITY - 1),
    FIRST_TILE_CHAR = '0',
};

// The corner box the level number sits in, over the first two cells.
static const int corner_box_right = 15, corner_box_bottom = 5;

TileSheet *load_tile_sheet(int number) {
    char name[32];
    snprintf(name, sizeof name, "media/tiles%02d.pcx", number);
    TileSheet *holder = new TileSheet;
    holder->bitmap = sheets_load_required(name);
    return holder;
}

// A level file's text, read line by line.
struct LevelText {
    const char *next;
    const char *end;
};

// Copies the next line into `line` the way fgets fills a 512-byte buffer: up to and
// including its line end, at most 511 characters. Returns its length, 0 at the end.
static size_t level_read_line(LevelText *in, char *line) {
    size_t n = 0;
    while (in->next < in->end && n < LINE_CAPACITY - 1) {
        char ch = *in->next++;
        line[n++] = ch;
        if (ch == '\n') break;
    }
    line[n] = '\0';
    return n;
}

// Line 1 is read the way atoi reads it: leading white space and a sign, digits up to
// the first other character, 0 without digits. Huge numbers stop at the int range.
static int level_sheet_number(const char *line) {
    long n = strtol(line, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// Stores one row line, or says it is corrupt. The line end counts as a character,
// so a line must hold 32 tile characters before it; a byte below '0' (bytes from
// 128 up count as negative) can be no tile.
static bool level_read_row(Level *level, int row, const char *line, size_t length) {
    if (length < LEVEL_COLUMNS) return false;
    for (int c = 0; c < LEVEL_COLUMNS; c++) {
        signed char ch = static_cast<signed char>(line[c]);
        if (ch < FIRST_TILE_CHAR) return false;
        level->tiles[row * LEVEL_COLUMNS + c] = ch - FIRST_TILE_CHAR;
    }
    return true;
}

bool level_parse(const char *text, size_t len, Level *level, int *sheet_number) {
    LevelText in = {text, text + len};
    char line[LINE_CAPACITY];
    // A file that ends early is as corrupt as a bad row: nothing sensible to play.
    if (level_read_line(&in, line) == 0) return false;
    if (sheet_number) *sheet_number = level_sheet_number(line);
    for (int r = 0; r < LEVEL_ROWS; r++) {
        size_t length = level_read_line(&in, line);
        if (length == 0 || !level_read_row(level, r, line, length)) return false;
    }
    return true;
}

// Line 1 without a leading number names tile sheet 0, as the reader is meant to; a
// level saved with a byte order mark or a stray character in front does that without
// its author knowing, so the real cause goes to stderr before the sheet is missed.
static void level_explain_sheet_number(const char *name, const char *text, size_t len) {
    size_t at = 0;
    while (at < len && text[at] != '\n' && isspace(static_cast<unsigned char>(text[at]))) at++;
    if (at < len && (text[at] == '+' || text[at] == '-')) at++;
    if (at < len && text[at] >= '0' && text[at] <= '9') return;
    if (len >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        media_file_say("%s starts with a byte order mark, so line 1 names tile sheet 0", name);
    else if (len > 0)
        media_file_say("%s line 1 starts with no number, so it names tile sheet 0", name);
}

// The text of media/levelNN.txt, as much of it as is ever read; null (with the reason
// in `why`) when it cannot be opened. A directory or a pipe at the name counts as no
// file: a pipe would never end.
static FILE *level_open(int number, char *name, size_t name_size, char *why, size_t why_size) {
    snprintf(name, name_size, "media/level%02d.txt", number);
    return media_file_open(name, why, why_size);
}

bool level_read_tiles(int number, Level *level) {
    char name[32], text[TEXT_CAPACITY];
    FILE *file = level_open(number, name, sizeof name, nullptr, 0);
    if (!file) return false;
    size_t len = fread(text, 1, sizeof text, file);
    fclose(file);
    level->number = number;
    return level_parse(text, len, level);
}

Level *load_level(int number) {
    char name[32], why[96];
    FILE *file = level_open(number, name, sizeof name, why, sizeof why);
    if (!file) {
        media_file_say("%s %s", name, why);
        shell_fatal("Unable to open file for level %d\n", number);
    }
    char text[TEXT_CAPACITY];
    size_t len = fread(text, 1, sizeof text, file);
    fclose(file);

    Level *level = new Level{};
    level->number = number;
    int sheet_number = 0;
    bool whole = level_parse(text, len, level, &sheet_number);
    level_explain_sheet_number(name, text, len);
    // The sheet named on line 1 is loaded before the rows are judged; an empty file
    // names none.
    if (len > 0) level->tile_sheet = load_tile_sheet(sheet_number);
    if (!whole) shell_fatal("Level %d is corrupted.", number);
    return level;
}

uint64_t level_checksum(const Level *level) {
    uint64_t sum = CHECKSUM_START;
    for (int code : level->tiles) {
        unsigned char bytes[4];
        little_endian_write(bytes, static_cast<uint32_t>(code), sizeof bytes);
        sum = checksum_bytes(bytes, sizeof bytes, sum);
    }
    return sum;
}

int level_tile(const Level *level, int column, int row) {
    return level->tiles[row * LEVEL_COLUMNS + column];
}

bool level_solid_at(const Level *level, int column, int row) {
    // The grid's outside is never read: walls left and right, a floor below, open sky.
    if (column < 0 || column >= LEVEL_COLUMNS) return true;
    if (row >= LEVEL_ROWS) return true;
    if (row < 0) return false;
    return level_tile(level, column, row) == TILE_SOLID;
}

void level_free(Level *level) {
    if (!level) return;
    if (level->field) destroy_bitmap(level->field);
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

    rectfill(bitmap, 0, 0, corner_box_right, corner_box_bottom, palette_colour(PALETTE_BLACK));
    glyphs_draw_counter(bitmap, GLYPH_COUNTER_DIGIT_0, 0, 0, level->number,
                        palette_colour(PALETTE_WHITE));
}

void level_draw_field(const Level *level, BITMAP *bitmap) {
    if (!level->field) {
        level->field = create_bitmap_ex(bitmap_color_depth(bitmap), bitmap->w, bitmap->h);
        if (level->field) {
            clear_bitmap(level->field);
            draw_playfield(level, level->field);
        }
    }
    if (level->field && level->field->w == bitmap->w && level->field->h == bitmap->h &&
        bitmap_color_depth(level->field) == bitmap_color_depth(bitmap)) {
        blit(level->field, bitmap, 0, 0, 0, 0, bitmap->w, bitmap->h);
        return;
    }
    clear_bitmap(bitmap);
    draw_playfield(level, bitmap);
}
